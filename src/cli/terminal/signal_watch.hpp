#pragma once

#include "formats/error.hpp"

#include <array>
#include <csignal>
#include <string_view>

namespace lumivane::cli {

// While it lives, the signals that end a reading at a terminal (SIGINT, SIGQUIT, SIGTERM,
// SIGHUP and the others whose default ends the process and that another process may send),
// stop it (SIGTSTP) or continue it (SIGCONT) are held back and arrive only while Wait waits,
// where they are recorded rather than acted on: the reader puts the terminal back first. A
// signal the process ignores or handles stays so. Only one may live at a time; when it goes,
// the former handlers and mask are back.
class SignalWatch {
public:
  SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;
  ~SignalWatch();

  // Waits until fd has input (0) or a watched signal arrives (that signal; an ending one wins
  // over SIGTSTP, and SIGTSTP over SIGCONT). Errors: SystemError of "read" with `name`.
  [[nodiscard]] Result<int> Wait(int fd, std::string_view name) const;

  // Ends the process by `signal`, as its default action does, so that the shell sees how it
  // ended.
  [[noreturn]] static void EndBy(int signal);

  // Stops the process as SIGTSTP's default action does; returns once it is continued.
  void Stop() const;

private:
  static constexpr std::array<int, 12> kWatched = {SIGINT,  SIGQUIT, SIGTERM, SIGHUP,
                                                   SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM,
                                                   SIGPROF, SIGXCPU, SIGTSTP, SIGCONT};

  sigset_t waiting_{}; // the mask before: what Wait lets through
  std::array<struct sigaction, kWatched.size()> previous_{};
};

} // namespace lumivane::cli
