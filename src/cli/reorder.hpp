#pragma once

#include "cli/flags.hpp"

namespace lumivane::cli {

// Moves options before operands so that options may follow a link: an argument starting with
// "-", other than a lone "-", is an option and, unless it holds "=" or is "--burn" or "-burn",
// takes the next argument along as its value. Returns the options, in order, followed by the
// operands, in order.
Arguments reorder(ArgumentsView args);

} // namespace lumivane::cli
