#include "cli/hidden_typing.hpp"

#include <unistd.h>

namespace lumivane::cli {

namespace {

// What the signal handler restores; set before the handler is installed.
int gTerminal = -1;
termios gSaved{};

extern "C" void restoreAndEnd(int signal) {
  // Only async-signal-safe calls: the terminal back as it was, then the signal's own ending,
  // so that the shell sees the process end by that signal.
  ::tcsetattr(gTerminal, TCSANOW, &gSaved);
  struct sigaction ending {};
  ending.sa_handler = SIG_DFL;
  ::sigaction(signal, &ending, nullptr);
  ::raise(signal);
}

} // namespace

HiddenTyping::HiddenTyping(int fd) : fd_(fd) {
  termios settings{};
  if (::isatty(fd_) == 0 || ::tcgetattr(fd_, &settings) != 0) {
    return;
  }
  gTerminal = fd_;
  gSaved = settings;
  struct sigaction restoring {};
  restoring.sa_handler = restoreAndEnd;
  sigemptyset(&restoring.sa_mask);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    ::sigaction(kEndingSignals[i], nullptr, &previous_[i]);
    // A signal the process was told to ignore (nohup, a background job) stays ignored.
    if (previous_[i].sa_handler != SIG_IGN) {
      ::sigaction(kEndingSignals[i], &restoring, nullptr);
    }
  }
  // The handlers come first, so that no signal can end the process with the echo off.
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  installed_ = true;
  // TCSANOW keeps what was typed ahead (a pasted secret), where TCSAFLUSH would drop it.
  ::tcsetattr(fd_, TCSANOW, &settings);
}

HiddenTyping::~HiddenTyping() {
  if (!installed_) {
    return;
  }
  ::tcsetattr(fd_, TCSANOW, &gSaved);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
  }
  gTerminal = -1;
}

} // namespace lumivane::cli
