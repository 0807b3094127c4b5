#pragma once

#include <array>
#include <csignal>
#include <termios.h>

namespace lumivane::cli {

// While it lives, the terminal at fd does not echo what is typed (a secret or a passphrase
// stays off the screen and its scrollback); line editing and Ctrl-D work as before. The
// terminal gets its exact former settings back when the object goes, and also when SIGINT,
// SIGQUIT, SIGTERM or SIGHUP ends the process meanwhile. A fd that is no terminal is left alone.
// Only one may live at a time.
class HiddenTyping {
public:
  explicit HiddenTyping(int fd);
  HiddenTyping(const HiddenTyping&) = delete;
  HiddenTyping& operator=(const HiddenTyping&) = delete;
  ~HiddenTyping();

private:
  static constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

  int fd_;
  bool installed_ = false; // the handlers are in place and the settings saved
  std::array<struct sigaction, kEndingSignals.size()> previous_{};
};

} // namespace lumivane::cli
