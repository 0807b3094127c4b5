#pragma once

#include "cli/console.hpp"
#include "cli/flags.hpp"
#include "client/deadline.hpp"
#include "client/error.hpp"

#include <span>
#include <string>

namespace lumivane::cli {

// The options of "get".
struct GetFlags {
  std::string output; // "o"
  std::string passphraseFile;
};

// Parses the arguments after "get", reordered first so that options may follow the link.
[[nodiscard]] ParseResult<GetFlags> parseGet(std::span<const std::string> args);

// Runs "get" with parsed arguments.
[[nodiscard]] Status get(const Console& console, const Deadline& deadline,
                         const Parsed<GetFlags>& args);

} // namespace lumivane::cli
