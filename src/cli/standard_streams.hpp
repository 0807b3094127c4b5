#pragma once

#include "formats/error.hpp"

#include <string>

namespace lumivane::cli {

// Which of the standard streams the program was started without.
struct ClosedStreams {
  bool in = false;
  bool out = false;
  bool err = false;
  // Standard output is open, but for reading only: nothing written there arrives.
  bool outReadOnly = false;
};

// Puts /dev/null on each of fds 0, 1 and 2 that is closed, so that no file or socket the
// program opens later can take its number and receive what was meant for that stream; tells
// which ones were closed, and whether stdout is read-only. Meant to run first thing in main,
// before anything is opened.
ClosedStreams OpenClosedStreams();

// The name of the closed stream ("standard output") that `path` would open: its stand-in is
// /dev/null, which /dev/stdout, /proc/self/fd/1 and the like then lead to. All stand-ins are
// that one file, so the first closed of output, error and input is named; nullptr when the
// path opens none of them.
const char* ClosedStreamAt(const ClosedStreams& closed, const std::string& path);

// Refuses a path to read from that ClosedStreamAt finds, whose stand-in would read as empty:
// "open PATH: standard input is closed". An empty path is no path and passes.
[[nodiscard]] Status NotAClosedStream(const ClosedStreams& closed, const std::string& path);

} // namespace lumivane::cli
