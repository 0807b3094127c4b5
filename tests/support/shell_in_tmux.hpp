#pragma once

#include "support/scratch_folder.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace lumivane::test {

// An interactive bash with job control, in a terminal of Debian's tmux: a server of its own on
// a socket in a scratch folder, started detached with a clean environment (PATH, HOME, TERM,
// TZ=UTC, the prompt "$ ", no history file) in `directory`, and killed when the object goes.
// Throws std::runtime_error when tmux cannot be started.
class ShellInTmux {
public:
  explicit ShellInTmux(const std::string& directory);
  ShellInTmux(const ShellInTmux&) = delete;
  ShellInTmux& operator=(const ShellInTmux&) = delete;
  ~ShellInTmux();

  // Whether tmux is installed; without it there is nothing to start.
  static bool Available();

  // Keys as tmux's send-keys takes them: each a key name ("Enter", "C-z") or literal text.
  void Keys(const std::vector<std::string>& keys) const;
  // What the terminal shows now, one line per row, trailing blanks cut.
  std::string Screen() const;
  // Waits until the screen shows `text` at least `times` times; false when it did not within
  // `within`.
  bool WaitFor(const std::string& text, int times, std::chrono::milliseconds within) const;

private:
  std::vector<std::string> withSocket(std::vector<std::string> args) const;

  ScratchFolder folder_{"lumivane-tmux"};
  std::string socket_;
};

} // namespace lumivane::test
