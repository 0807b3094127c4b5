/*
 * Builds compact JSON by appending to a string. The object writers put the comma, key and colon
 * through appendMember and then append the value themselves, so keys are escaped by the same code
 * as text values. Since output is only appended, AppendJsonRecord and AppendJsonString leave what
 * the caller's string already holds in place.
 */
#include "formats/json_write.hpp"

#include "formats/utf8.hpp"

namespace lumivane {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendUnicodeEscape(std::string& out, char32_t rune) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) {
    out += kHex[(rune >> shift) & 0xf];
  }
}

void appendMember(std::string& out, std::string_view key, bool first) {
  if (!first) {
    out += ',';
  }
  AppendJsonString(out, key);
  out += ':';
}

} // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const DecodedRune decoded = DecodeRune(text.substr(i));
      // The size tells a bad byte from a real U+FFFD, which takes three bytes and is copied as it
      // is.
      if (decoded.rune == kReplacementChar && decoded.size == 1) {
        out += "\\ufffd";
      } else if (decoded.rune == U'\u2028' || decoded.rune == U'\u2029') {
        appendUnicodeEscape(out, decoded.rune);
      } else {
        out.append(text.substr(i, decoded.size));
      }
      // Skips the whole sequence; the increment at the loop's end serves single ASCII bytes.
      i += decoded.size;
      continue;
    }
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    case '<':
    case '>':
    case '&':
      appendUnicodeEscape(out, c);
      break;
    default:
      if (c < 0x20) {
        appendUnicodeEscape(out, c);
      } else {
        out += static_cast<char>(c);
      }
    }
    ++i;
  }
  out += '"';
}

std::string WriteJsonRequest(const JsonRequest& body) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : body) {
    appendMember(out, key, first);
    first = false;
    if (const auto* text = std::get_if<std::string>(&value)) {
      AppendJsonString(out, *text);
    } else {
      out += std::to_string(std::get<std::int64_t>(value));
    }
  }
  return out + "}";
}

void AppendJsonRecord(std::string& out, std::initializer_list<JsonTextMember> members) {
  out += '{';
  bool first = true;
  for (const auto& member : members) {
    appendMember(out, member.key, first);
    first = false;
    AppendJsonString(out, member.value);
  }
  out += '}';
}

} // namespace lumivane
