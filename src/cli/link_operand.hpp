#pragma once

#include "cli/console.hpp"
#include "formats/error.hpp"
#include "formats/secret_string.hpp"

#include <cstddef>
#include <string_view>

namespace lumivane::cli {

inline constexpr std::string_view kStdinOperand = "-";
inline constexpr std::size_t kMaxLinkLineBytes = 4096;

// The link that get or status was given: the operand as it is or, for "-", one line of
// standard input (at most 4096 bytes before its line feed) without white space at either end,
// so that the key need not stand on the command line; at a terminal after a hint on stderr
// and without echo. Errors: the read error, "link on stdin is over 4096 bytes".
[[nodiscard]] Result<SecretString> linkOperand(const Console& console, const SecretString& operand);

} // namespace lumivane::cli
