#pragma once

#include "formats/error.hpp"
#include "support/subprocess.hpp"

#include <string>
#include <vector>

namespace lumivane::test {

struct ExitMemory {
  Completion run;                 // what RunProgram gives
  std::vector<std::string> found; // the needles that were in the program's memory at its exit
};

// Runs the program under ptrace and, when it exits (after its own clean-up, before the system
// takes its memory back), searches every writable mapping for each needle: what freed memory
// and the stack still hold is what a core dump or a swapped page would give away. Standard
// input holds invocation.input. Errors: the program cannot be started under ptrace ("start
// PROGRAM under ptrace: failed"), a ptrace call fails ("ptrace PROGRAM: reason"), the program
// ends without the stop at its exit (unless killed for taking too long), or a part of its
// writable memory cannot be read ("read /proc/PID/mem at ADDRESS: reason").
[[nodiscard]] Result<ExitMemory> RunAndSearchMemoryAtExit(const Invocation& invocation,
                                                          const std::vector<std::string>& needles);

} // namespace lumivane::test
