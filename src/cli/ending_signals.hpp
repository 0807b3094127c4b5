#pragma once

#include <array>
#include <csignal>

namespace lumivane::cli {

// The signals by which a user or the system asks the program to end: Ctrl-C, kill's default, a
// closed terminal and Ctrl-\.
inline constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

} // namespace lumivane::cli
