#include "formats/utf8.hpp"

#include <array>

namespace lumivane {
namespace {

constexpr DecodedRune kInvalid{kReplacementChar, 1};

bool isContinuation(unsigned char c) {
  return (c & 0xc0) == 0x80;
}

// The UTF-8 forms of every White_Space code point: U+0009 to U+000D, U+0020, U+0085, U+00A0,
// U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
constexpr std::array<std::string_view, 25> kSpaces = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82",
    "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88",
    "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f",
    "\xe3\x80\x80",
};

} // namespace

DecodedRune DecodeRune(std::string_view text) {
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) {
    return {b0, 1};
  }
  std::size_t size = 0;
  char32_t rune = 0;
  // The second byte's range excludes overlong forms (after E0, F0), surrogates (after ED) and
  // values above U+10FFFF (after F4).
  unsigned char low = 0x80;
  unsigned char high = 0xbf;
  if (b0 >= 0xc2 && b0 <= 0xdf) {
    size = 2;
    rune = b0 & 0x1f;
  } else if (b0 >= 0xe0 && b0 <= 0xef) {
    size = 3;
    rune = b0 & 0x0f;
    low = b0 == 0xe0 ? 0xa0 : 0x80;
    high = b0 == 0xed ? 0x9f : 0xbf;
  } else if (b0 >= 0xf0 && b0 <= 0xf4) {
    size = 4;
    rune = b0 & 0x07;
    low = b0 == 0xf0 ? 0x90 : 0x80;
    high = b0 == 0xf4 ? 0x8f : 0xbf;
  } else {
    return kInvalid;
  }
  if (text.size() < size) {
    return kInvalid;
  }
  const auto b1 = static_cast<unsigned char>(text[1]);
  if (b1 < low || b1 > high) {
    return kInvalid;
  }
  rune = rune << 6 | (b1 & 0x3f);
  for (std::size_t i = 2; i < size; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (!isContinuation(b)) {
      return kInvalid;
    }
    rune = rune << 6 | (b & 0x3f);
  }
  return {rune, size};
}

std::string_view TrimSpace(std::string_view text) {
  // Matching whole encodings at either end is the same as decoding there: a valid sequence
  // always decodes to itself, whatever bytes stand before or after it.
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    for (std::string_view space : kSpaces) {
      if (text.starts_with(space)) {
        text.remove_prefix(space.size());
        trimmed = true;
      }
      if (text.ends_with(space)) {
        text.remove_suffix(space.size());
        trimmed = true;
      }
    }
  }
  return text;
}

} // namespace lumivane
