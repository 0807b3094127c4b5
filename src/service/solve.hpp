#pragma once

#include "formats/deadline.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumivane {

// The proof-of-work answer: `challenge` + "." + the first counter 0, 1, 2, ... in decimal whose
// SHA-256 starts with at least `bits` zero bits (counter 0 when bits <= 0). nullopt when the
// deadline passes first; more than 256 bits are never met, so that search ends only there.
std::optional<std::string> Solve(std::string_view challenge, std::int64_t bits,
                                 const Deadline& deadline);

} // namespace lumivane
