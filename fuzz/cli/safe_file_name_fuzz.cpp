#include "cli/path_name.hpp"
#include "formats/unicode_category.hpp"
#include "formats/utf8.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace lumivane;

namespace {

constexpr std::size_t kSmallestNameMax = 14;

// Controls (C0, DEL, C1) and what else moves the cursor, breaks the line or shows as nothing.
bool misleading(char32_t rune) {
  return IsControlOrFormat(rune) || IsLineOrParagraphSeparator(rune) || IsDefaultIgnorable(rune);
}

} // namespace

// The first byte picks the file system's name limit, the rest is the name the sender chose.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::size_t maxBytes = kSmallestNameMax + data[0];
  const std::string_view sent(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string name = cli::SafeFileName(sent, maxBytes);
  fuzz::Require(!name.empty() && name != "." && name != "..", "a name of its own");
  fuzz::Require(name.find_first_of("/\\") == std::string::npos, "a separator in the name");
  fuzz::Require(name[0] != '-' && name[0] != '.' && name[0] != '+', "a leading -, . or +");
  bool blank = true;
  for (std::string_view rest = name; !rest.empty();) {
    const DecodedRune decoded = DecodeRune(rest);
    fuzz::Require(!misleading(decoded.rune), "a control or invisible character");
    blank = blank && IsSpaceSeparator(decoded.rune);
    rest.remove_prefix(decoded.size);
  }
  fuzz::Require(!blank, "a name of blanks alone");
  // Room is left for the "-N" of a taken name; the fallback name is never cut.
  fuzz::Require(name.size() <= maxBytes - cli::kNumberSuffixRoom || name == cli::kFallbackFileName,
                "longer than the limit");
  return 0;
}
