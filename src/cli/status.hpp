#pragma once

#include "cli/console.hpp"
#include "cli/flags.hpp"
#include "formats/deadline.hpp"
#include "formats/error.hpp"

#include <nlohmann/json.hpp>
#include <span>
#include <string>

namespace lumivane::cli {

// The options of "status".
struct StatusFlags {
  bool burn = false;
};

// Parses the arguments after "status", reordered first so that options may follow the link.
[[nodiscard]] ParseResult<StatusFlags> parseStatus(ArgumentsView args);

// The value, or the text "—" when there is none (absent or null).
const nlohmann::json& orDash(const nlohmann::json* value);

// Runs "status": checks that the operand (for "-", a line read from stdin) is a status link (path
// exactly "/st", a host), asks the link's own origin for the secret's status (or, with --burn, to
// delete it) and prints the table on stdout.
[[nodiscard]] Status status(const Console& console, const Deadline& deadline,
                            const Parsed<StatusFlags>& args);

} // namespace lumivane::cli
