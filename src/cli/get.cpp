#include "cli/get.hpp"

#include "cli/reorder.hpp"

namespace lumivane::cli {

ParseResult<GetFlags> parseGet(std::span<const std::string> args) {
  Parsed<GetFlags> parsed;
  FlagSet set("get");
  set.String("o", &parsed.flags.output,
             "write to this file (default: stdout, or the sent file name for files)");
  set.String("passphrase-file", &parsed.flags.passphraseFile, "read the passphrase from this file");
  auto operands = set.Parse(reorder(args));
  if (!operands) {
    return std::unexpected(std::move(operands.error()));
  }
  parsed.operands = std::move(*operands);
  return parsed;
}

Status get(const Console&, const Deadline&, const Parsed<GetFlags>&) {
  return Fail("get is not implemented yet");
}

} // namespace lumivane::cli
