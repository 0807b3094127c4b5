#pragma once

#include <span>
#include <string>
#include <vector>

namespace lumivane::cli {

// Moves options before operands so that options may follow a link: an argument starting with
// "-" is an option and, unless it holds "=" or is "--burn" or "-burn", takes the next argument
// along as its value. Returns the options, in order, followed by the operands, in order.
std::vector<std::string> reorder(std::span<const std::string> args);

} // namespace lumivane::cli
