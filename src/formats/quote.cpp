#include "formats/quote.hpp"

#include "formats/unicode_category.hpp"
#include "formats/utf8.hpp"

#include <cstdint>

namespace lumivane {

namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr char32_t kDelete = 0x7F;
constexpr char32_t kFirstC1 = 0x80;
constexpr char32_t kLastC1 = 0x9F;
constexpr char32_t kFirstAstral = 0x10000;

bool isControl(char32_t rune) {
  return rune < 0x20 || rune == kDelete || (rune >= kFirstC1 && rune <= kLastC1);
}

bool printable(char32_t rune) {
  if (rune < 0x80) {
    return rune >= 0x20 && rune < kDelete;
  }
  return IsGraphic(rune);
}

void appendHex(std::string& out, std::uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out += kHex[(value >> shift) & 0xF];
  }
}

// The escape of a code point that is not shown as it is.
void appendEscape(std::string& out, char32_t rune) {
  switch (rune) {
  case '"':
    out += "\\\"";
    return;
  case '\\':
    out += "\\\\";
    return;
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
  if (rune < 0x20 || rune == kDelete) {
    out += "\\x";
    appendHex(out, rune, 2);
  } else if (rune < kFirstAstral) {
    out += "\\u";
    appendHex(out, rune, 4);
  } else {
    out += "\\U";
    appendHex(out, rune, 8);
  }
}

// Walks text one code point at a time: an invalid byte becomes \xNN; a code point is kept when
// keep(rune) says so and escaped otherwise.
template <class Keep> void escapeInto(std::string& out, std::string_view text, Keep keep) {
  while (!text.empty()) {
    const DecodedRune decoded = DecodeRune(text);
    const std::string_view encoded = text.substr(0, decoded.size);
    // DecodeRune stands in U+FFFD for a bad byte; a real U+FFFD takes three bytes.
    if (decoded.rune == kReplacementChar && decoded.size == 1) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(text[0]), 2);
    } else if (keep(decoded.rune)) {
      out += encoded;
    } else {
      appendEscape(out, decoded.rune);
    }
    text.remove_prefix(decoded.size);
  }
}

} // namespace

std::string Quote(std::string_view text) {
  std::string out = "\"";
  escapeInto(out, text,
             [](char32_t rune) { return rune != '"' && rune != '\\' && printable(rune); });
  out += '"';
  return out;
}

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  escapeInto(out, text, [](char32_t rune) { return !isControl(rune); });
  return out;
}

} // namespace lumivane
