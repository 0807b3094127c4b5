#pragma once

#include "formats/error.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace lumivane::cli {

// Parses an optional sign and one or more decimal numbers, each with an optional fraction and
// a unit (ns, us, µs written with U+00B5 or U+03BC, ms, s, m, h), as in "90m", "1.5h", "1h30m",
// ".5h" or "1.h"; a lone "0" needs no unit. A value outside 64-bit nanoseconds and every
// malformed text give the error "parse error".
[[nodiscard]] Result<std::chrono::nanoseconds> ParseDuration(std::string_view text);

// Prints the shortest form: "24h0m0s", "1m30s", "1.5s", "500ms", "1µs", "0s", "-2ns".
std::string FormatDuration(std::chrono::nanoseconds duration);

} // namespace lumivane::cli
