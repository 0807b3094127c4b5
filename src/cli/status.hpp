#pragma once

#include "cli/console.hpp"
#include "cli/flags.hpp"
#include "client/deadline.hpp"
#include "client/error.hpp"

#include <span>
#include <string>

namespace lumivane::cli {

// The options of "status".
struct StatusFlags {
  bool burn = false;
};

// Parses the arguments after "status", reordered first so that options may follow the link.
[[nodiscard]] ParseResult<StatusFlags> parseStatus(std::span<const std::string> args);

// Runs "status" with parsed arguments.
[[nodiscard]] Status status(const Console& console, const Deadline& deadline,
                            const Parsed<StatusFlags>& args);

} // namespace lumivane::cli
