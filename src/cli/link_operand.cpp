/*
 * Passes an ordinary operand through unchanged and swaps "-" for one trimmed line of input,
 * failing on an overlong line instead of cutting it.
 */
#include "cli/link_operand.hpp"

#include "formats/utf8.hpp"

#include <string>

namespace lumivane::cli {

namespace {

constexpr char kPasteHint[] = "paste the link, then Enter (not shown as you type): ";

} // namespace

Result<SecretString> linkOperand(const Console& console, const SecretString& operand) {
  if (operand != kStdinOperand) {
    return operand;
  }
  // The extra byte is for the line feed: 4096 bytes plus "\n" pass, 4097 without one are refused.
  auto line = console.in.ReadLine(kMaxLinkLineBytes + 1, Prompt{console.err, kPasteHint});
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
