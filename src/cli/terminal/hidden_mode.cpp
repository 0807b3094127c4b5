#include "cli/terminal/hidden_mode.hpp"

namespace lumivane::cli {

namespace {

constexpr tcflag_t kHiddenOff = ECHO | ECHONL | ICANON;

} // namespace

void HiddenMode::Hide() const {
  termios hidden = saved_;
  hidden.c_lflag &= ~kHiddenOff;
  hidden.c_cc[VMIN] = 1;
  hidden.c_cc[VTIME] = 0;
  // TCSANOW keeps what was typed ahead, where TCSAFLUSH would drop it.
  ::tcsetattr(fd_, TCSANOW, &hidden);
}

void HiddenMode::Show() const {
  ::tcsetattr(fd_, TCSANOW, &saved_);
}

void HiddenMode::Resave() {
  ::tcgetattr(fd_, &saved_);
}

bool HiddenMode::StillHidden() const {
  termios now{};
  return ::tcgetattr(fd_, &now) == 0 && (now.c_lflag & kHiddenOff) == 0;
}

} // namespace lumivane::cli
