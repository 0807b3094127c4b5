#include "cli/reorder.hpp"

namespace lumivane::cli {

std::vector<std::string> reorder(std::span<const std::string> args) {
  std::vector<std::string> options;
  std::vector<std::string> operands;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!arg.starts_with('-')) {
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
