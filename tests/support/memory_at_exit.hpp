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
// PROGRAM under ptrace: failed") or its memory cannot be read.
[[nodiscard]] Result<ExitMemory> RunAndSearchMemoryAtExit(const Invocation& invocation,
                                                          const std::vector<std::string>& needles);

} // namespace lumivane::test
