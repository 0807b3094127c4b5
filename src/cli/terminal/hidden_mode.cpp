#include "cli/terminal/hidden_mode.hpp"

namespace lumivane::cli {

void HiddenMode::Hide() const {
  termios hidden = saved_;
  hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON);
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

} // namespace lumivane::cli
