#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace lumivane::fuzz {

// A broken invariant: libFuzzer records the input as a crash.
inline void Require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// An error text fit for one line on standard error.
inline bool OneLine(std::string_view message) {
  return !message.empty() && message.find('\n') == std::string_view::npos;
}

} // namespace lumivane::fuzz
