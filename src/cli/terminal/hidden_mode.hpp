#pragma once

#include <termios.h>

namespace lumivane::cli {

// The settings of the terminal at fd while the program reads a secret from it: no echo, so it
// stays off the screen and its scrollback, and the terminal's line editing left to the
// program (LineEditor), byte by byte, so that no line limit cuts it. What was typed ahead (a
// pasted secret) stays. The saved settings come back by Show and when the object goes.
class HiddenMode {
public:
  HiddenMode(int fd, const termios& saved) : fd_(fd), saved_(saved) {}
  HiddenMode(const HiddenMode&) = delete;
  HiddenMode& operator=(const HiddenMode&) = delete;
  ~HiddenMode() { Show(); }

  const termios& Saved() const { return saved_; }
  void Hide() const;
  void Show() const;
  // After a stop, the settings the shell left become the ones to come back.
  void Resave();
  // Whether the terminal still has the settings of Hide: a shell puts its own back when a job
  // stops, whatever stopped it.
  bool StillHidden() const;

private:
  int fd_;
  termios saved_;
};

} // namespace lumivane::cli
