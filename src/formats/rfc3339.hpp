#pragma once

#include "formats/error.hpp"

#include <chrono>
#include <string_view>

namespace lumivane {

// The zero time, 0001-01-01T00:00:00Z: what a missing or null time reads as.
inline constexpr std::chrono::sys_seconds kZeroTime =
    std::chrono::sys_days{std::chrono::year{1} / std::chrono::January / 1};

// Reads "YYYY-MM-DDThh:mm:ss", an optional "." with one or more digits, then "Z" or
// "+hh:mm"/"-hh:mm" (years 0000 to 9999; "T" and "Z" in either case). The fraction is
// dropped (the time is rounded down to the second) and the offset applied, giving UTC.
// Anything else, or a field out of its range, is an error.
[[nodiscard]] Result<std::chrono::sys_seconds> ParseRfc3339(std::string_view text);

} // namespace lumivane
