#include "cli/reorder.hpp"

#include "cli/link_operand.hpp"

namespace lumivane::cli {

Arguments reorder(ArgumentsView args) {
  Arguments options;
  Arguments operands;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const SecretString& arg = args[i];
    // A lone "-" names standard input as the link's source, so it is an operand.
    if (!arg.starts_with('-') || arg == kStdinOperand) {
      operands.push_back(arg);
      continue;
    }
    options.push_back(arg);
    // "--burn" is the only boolean option of the reordered commands.
    const bool takesValue = arg.find('=') == std::string::npos && arg != "--burn" && arg != "-burn";
    if (takesValue && i + 1 < args.size()) {
      options.push_back(args[++i]);
    }
  }
  options.insert(options.end(), operands.begin(), operands.end());
  return options;
}

} // namespace lumivane::cli
