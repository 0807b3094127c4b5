#include "cli/link_operand.hpp"

#include "formats/utf8.hpp"

#include <string>

namespace lumivane::cli {

Result<SecretString> linkOperand(Input& in, const SecretString& operand) {
  if (operand != kStdinOperand) {
    return operand;
  }
  auto line = in.ReadLine(kMaxLinkLineBytes + 1);
  if (!line) {
    return std::unexpected(line.error());
  }
  std::string_view text = *line;
  if (text.ends_with('\n')) {
    text.remove_suffix(1);
  } else if (text.size() > kMaxLinkLineBytes) {
    return Fail("link on stdin is over " + std::to_string(kMaxLinkLineBytes) + " bytes");
  }
  return SecretString(TrimSpace(text));
}

} // namespace lumivane::cli
