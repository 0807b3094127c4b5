#pragma once

#include "formats/error.hpp"

#include <cstdint>
#include <string_view>

namespace lumivane::cli {

// Parses a signed 64-bit integer: an optional sign, then decimal digits, or digits in base 16,
// 8 or 2 after "0x", "0o" or "0b" (either case), or octal after a leading "0"; one underscore
// may stand between two digits or between the prefix and a digit. Errors: "value out of range"
// for a well-formed number outside int64, "parse error" for anything else.
[[nodiscard]] Result<std::int64_t> ParseInt(std::string_view text);

} // namespace lumivane::cli
