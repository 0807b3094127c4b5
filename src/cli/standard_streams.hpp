#pragma once

namespace lumivane::cli {

// Which of the standard streams the program was started without.
struct ClosedStreams {
  bool in = false;
  bool out = false;
  bool err = false;
};

// Puts /dev/null on each of fds 0, 1 and 2 that is closed, so that no file or socket the
// program opens later can take its number and receive what was meant for that stream; tells
// which ones were closed. Meant to run first thing in main, before anything is opened.
ClosedStreams OpenClosedStreams();

} // namespace lumivane::cli
