/*
 * Turns arbitrary bytes into a quoted literal for messages. Quote walks the text one sequence at a
 * time: the decoder gives a code point and its width, and the escaper then keeps or rewrites it. A
 * width of 0 marks invalid input, of which just one byte is escaped before decoding resumes at the
 * next.
 */
#include "cli/quote.hpp"

#include <cstddef>
#include <cstdint>
#include <re2/re2.h>

namespace lumivane::cli {

namespace {

constexpr char kHex[] = "0123456789abcdef";

struct Rune {
  char32_t value;
  std::size_t width; // 0 when the bytes at the start are not valid UTF-8
};

// Decodes one UTF-8 sequence, refusing overlong forms, surrogates and values above U+10FFFF.
Rune decodeRune(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  auto continuation = [&](std::size_t i) { return i < s.size() && (byte(i) & 0xC0) == 0x80; };
  // Needs a non-empty s, which the loop in Quote ensures.
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) {
    return {b0, 1};
  }
  std::size_t width = 0;
  // Bounds of the second byte, narrowed for four lead bytes: E0 and F0 to refuse overlong forms,
  // ED surrogates, F4 values above U+10FFFF. So E0 80 80 fails, since 80 is below A0.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    width = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    width = 3;
    low = b0 == 0xE0 ? 0xA0 : 0x80;
    high = b0 == 0xED ? 0x9F : 0xBF;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    width = 4;
    low = b0 == 0xF0 ? 0x90 : 0x80;
    high = b0 == 0xF4 ? 0x8F : 0xBF;
  } else {
    return {0, 0};
  }
  if (s.size() < width || byte(1) < low || byte(1) > high) {
    return {0, 0};
  }
  // The shifted mask leaves the lead byte's payload bits: E2 82 AC starts from 2, goes to 0x82 and
  // ends as 0x20AC.
  char32_t value = b0 & (0x7F >> width);
  for (std::size_t i = 1; i < width; ++i) {
    if (!continuation(i)) {
      return {0, 0};
    }
    value = value << 6 | (byte(i) & 0x3F);
  }
  return {value, width};
}

bool printable(char32_t rune, std::string_view encoded) {
  if (rune < 0x80) {
    return rune >= 0x20 && rune < 0x7F;
  }
  // RE2's Unicode tables stand in for a category table of our own.
  static const RE2 kGraphic(R"([\p{L}\p{M}\p{N}\p{P}\p{S}])");
  return RE2::FullMatch(encoded, kGraphic);
}

void appendHex(std::string& out, std::uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out += kHex[(value >> shift) & 0xF];
  }
}

void appendEscaped(std::string& out, char32_t rune, std::string_view encoded) {
  // Tested before printable, which would let both through bare, and a bare quote would end the
  // literal early.
  if (rune == '"' || rune == '\\') {
    out += '\\';
    out += static_cast<char>(rune);
    return;
  }
  if (printable(rune, encoded)) {
    out += encoded;
    return;
  }
  switch (rune) {
  case '\a':
    out += "\\a";
    return;
  case '\b':
    out += "\\b";
    return;
  case '\f':
    out += "\\f";
    return;
  case '\n':
    out += "\\n";
    return;
  case '\r':
    out += "\\r";
    return;
  case '\t':
    out += "\\t";
    return;
  case '\v':
    out += "\\v";
    return;
  default:
    break;
  }
  if (rune < 0x20 || rune == 0x7F) {
    out += "\\x";
    appendHex(out, rune, 2);
  } else if (rune < 0x10000) {
    out += "\\u";
    appendHex(out, rune, 4);
  } else {
    out += "\\U";
    appendHex(out, rune, 8);
  }
}

} // namespace

std::string Quote(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    const Rune rune = decodeRune(text);
    if (rune.width == 0) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(text[0]), 2);
      text.remove_prefix(1);
      continue;
    }
    appendEscaped(out, rune.value, text.substr(0, rune.width));
    text.remove_prefix(rune.width);
  }
  out += '"';
  return out;
}

} // namespace lumivane::cli
