#pragma once

#include "formats/bytes.hpp"
#include "formats/error.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace lumivane::test {

// One run of a program: no shell is involved, argv is passed as it is.
struct Invocation {
  std::string program{};           // path of the executable (absolute when directory is set)
  std::vector<std::string> args{}; // argv[1...]; argv[0] is program
  Bytes input{};                   // written to the child's stdin, which is then closed
  // stdin a pseudo-terminal in line mode instead of a pipe, `input` typed into it; it stays
  // open until the child ends, so that only a line feed, never the end of input, ends a line
  bool terminalInput = false;
  std::map<std::string, std::string> setEnv{}; // added to or replacing the inherited environment
  std::vector<std::string> unsetEnv{};         // removed from it (applied before setEnv)
  std::string directory{};                     // working directory; empty: the caller's
  std::chrono::milliseconds timeout{60000};    // the child is killed after this long
  // Called with the child's process id once it runs, before its input is written and its output
  // collected: to look at it in /proc or signal it. The child may block on a full pipe meanwhile.
  std::function<void(int pid)> whileRunning{};
  std::optional<std::uint64_t> fileSizeLimit{}; // RLIMIT_FSIZE of the child, in bytes
  std::vector<int> closedFds{}; // of 0, 1 and 2: started closed (what it writes there is lost)
  std::string stdoutFile{};     // stdout opened for writing on this file instead of a pipe
};

struct Completion {
  int exitStatus = -1; // the exit status, or -1 when a signal ended the child
  int signal = 0;      // the signal that ended it, 0 when it exited
  bool timedOut = false;
  Bytes out; // everything written to stdout
  Bytes err; // everything written to stderr
};

// The strings as an argv or envp array for exec and spawn: pointers into them, then a null.
std::vector<char*> NullTerminated(std::vector<std::string>& strings);

// The child's environment: this process's, less unsetEnv, with setEnv added ("NAME=value").
std::vector<std::string> EnvironmentFor(const Invocation& invocation);

// Runs the program to its end and collects what it wrote. The child starts with SIGPIPE and
// SIGXFSZ at their defaults and no signal blocked. Fails only when the program cannot
// be started ("spawn PROGRAM: reason") or a pipe fails; the program's own failure is in the
// Completion.
[[nodiscard]] Result<Completion> RunProgram(const Invocation& invocation);

} // namespace lumivane::test
