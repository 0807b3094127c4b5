#include "formats/quote.hpp"
#include "formats/utf8.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>

using namespace lumivane;

namespace {

// True when `text` is valid UTF-8 without C0, DEL or C1 control characters.
bool safeForATerminal(std::string_view text) {
  while (!text.empty()) {
    const DecodedRune rune = DecodeRune(text);
    const bool invalid = rune.rune == kReplacementChar && rune.size == 1;
    if (invalid || rune.rune < 0x20 || (rune.rune >= 0x7f && rune.rune <= 0x9f)) {
      return false;
    }
    text.remove_prefix(rune.size);
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string escaped = EscapeControls(text);
  fuzz::Require(safeForATerminal(escaped), "a control character or invalid UTF-8 left");
  // Text that is already safe passes unchanged, backslashes and quotes included.
  fuzz::Require(!safeForATerminal(text) || escaped == text, "safe text changed");
  return 0;
}
