#include "cli/status.hpp"

#include "cli/reorder.hpp"

namespace lumivane::cli {

ParseResult<StatusFlags> parseStatus(std::span<const std::string> args) {
  Parsed<StatusFlags> parsed;
  FlagSet set("status");
  set.Bool("burn", &parsed.flags.burn, "delete the secret now");
  auto operands = set.Parse(reorder(args));
  if (!operands) {
    return std::unexpected(std::move(operands.error()));
  }
  parsed.operands = std::move(*operands);
  return parsed;
}

Status status(const Console&, const Deadline&, const Parsed<StatusFlags>&) {
  return Fail("status is not implemented yet");
}

} // namespace lumivane::cli
