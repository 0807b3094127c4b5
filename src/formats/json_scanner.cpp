#include "formats/json_scanner.hpp"

#include "formats/utf8.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace lumivane {
namespace {

constexpr char32_t kHighSurrogateFirst = 0xD800;
constexpr char32_t kLowSurrogateFirst = 0xDC00;
constexpr char32_t kLowSurrogateLast = 0xDFFF;
constexpr char32_t kSurrogateBase = 0x10000;
constexpr int kSurrogateShift = 10;
constexpr unsigned char kFirstNonControl = 0x20;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// A byte that stands for itself in a JSON string.
bool isPlain(unsigned char c) {
  return c >= kFirstNonControl && c < 0x80 && c != '"' && c != '\\';
}

void appendUtf8(std::string& out, char32_t rune) {
  if (rune < 0x80) {
    out += static_cast<char>(rune);
  } else if (rune < 0x800) {
    out += static_cast<char>(0xC0 | rune >> 6);
    out += static_cast<char>(0x80 | (rune & 0x3F));
  } else if (rune < 0x10000) {
    out += static_cast<char>(0xE0 | rune >> 12);
    out += static_cast<char>(0x80 | (rune >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | rune >> 18);
    out += static_cast<char>(0x80 | (rune >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (rune >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (rune & 0x3F));
  }
}

// The bytes from an opening quote's successor up to the closing quote: no decoded string is
// longer, as every escape stands for fewer bytes than it takes.
std::size_t rawLength(std::string_view rest) {
  std::size_t i = 0;
  while (i < rest.size() && rest[i] != '"') {
    i += rest[i] == '\\' ? 2 : 1;
  }
  return std::min(i, rest.size());
}

} // namespace

void JsonScanner::SkipSpace() {
  while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' ||
                                 text_[pos_] == '\r')) {
    ++pos_;
  }
}

bool JsonScanner::Consume(char c) {
  if (pos_ < text_.size() && text_[pos_] == c) {
    ++pos_;
    return true;
  }
  return false;
}

bool JsonScanner::String(std::string* out) {
  if (!Consume('"')) {
    return false;
  }
  if (out != nullptr) {
    out->reserve(out->size() + rawLength(text_.substr(pos_)));
  }
  while (pos_ < text_.size()) {
    const auto c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (c < kFirstNonControl) {
      return false;
    }
    if (c == '\\') {
      ++pos_;
      if (!escape(out)) {
        return false;
      }
      continue;
    }
    if (c < 0x80) {
      // The common case, std64 data above all: a run of plain bytes taken at once.
      std::size_t end = pos_ + 1;
      while (end < text_.size() && isPlain(static_cast<unsigned char>(text_[end]))) {
        ++end;
      }
      if (out != nullptr) {
        out->append(text_.substr(pos_, end - pos_));
      }
      pos_ = end;
      continue;
    }
    const DecodedRune rune = DecodeRune(text_.substr(pos_));
    if (rune.size == 1) {
      return false; // not UTF-8
    }
    if (out != nullptr) {
      out->append(text_.substr(pos_, rune.size));
    }
    pos_ += rune.size;
  }
  return false;
}

bool JsonScanner::escape(std::string* out) {
  if (pos_ >= text_.size()) {
    return false;
  }
  const char c = text_[pos_++];
  char plain = 0;
  switch (c) {
  case '"':
  case '\\':
  case '/':
    plain = c;
    break;
  case 'b':
    plain = '\b';
    break;
  case 'f':
    plain = '\f';
    break;
  case 'n':
    plain = '\n';
    break;
  case 'r':
    plain = '\r';
    break;
  case 't':
    plain = '\t';
    break;
  case 'u': {
    char32_t rune = 0;
    if (!hexUnit(rune) || (rune >= kLowSurrogateFirst && rune <= kLowSurrogateLast)) {
      return false;
    }
    // A high surrogate must be followed by an escaped low one.
    if (rune >= kHighSurrogateFirst && rune < kLowSurrogateFirst) {
      char32_t low = 0;
      if (!Consume('\\') || !Consume('u') || !hexUnit(low) || low < kLowSurrogateFirst ||
          low > kLowSurrogateLast) {
        return false;
      }
      rune = kSurrogateBase + ((rune - kHighSurrogateFirst) << kSurrogateShift) +
             (low - kLowSurrogateFirst);
    }
    if (out != nullptr) {
      appendUtf8(*out, rune);
    }
    return true;
  }
  default:
    return false;
  }
  if (out != nullptr) {
    *out += plain;
  }
  return true;
}

bool JsonScanner::hexUnit(char32_t& unit) {
  constexpr int kHexDigits = 4;
  unit = 0;
  for (int i = 0; i < kHexDigits; ++i, ++pos_) {
    const char c = Peek();
    int value = 0;
    if (isDigit(c)) {
      value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      value = c - 'A' + 10;
    } else {
      return false;
    }
    unit = unit << 4 | static_cast<char32_t>(value);
  }
  return true;
}

bool JsonScanner::SkipValue() {
  std::vector<char> open; // the closing bytes of the containers entered
  for (;;) {
    SkipSpace();
    const char c = Peek();
    if (c == '{' || c == '[') {
      ++pos_;
      SkipSpace();
      const char close = c == '{' ? '}' : ']';
      if (!Consume(close)) {
        open.push_back(close);
        if (close == '}' && !memberKey()) {
          return false;
        }
        continue; // to the first element
      }
    } else if (!scalar()) {
      return false;
    }
    // A value is complete: close what it completes, or go on after a comma.
    for (;;) {
      if (open.empty()) {
        return true;
      }
      SkipSpace();
      if (Consume(open.back())) {
        open.pop_back();
        continue;
      }
      if (!Consume(',') || (open.back() == '}' && !memberKey())) {
        return false;
      }
      break;
    }
  }
}

bool JsonScanner::memberKey() {
  SkipSpace();
  if (!String(nullptr)) {
    return false;
  }
  SkipSpace();
  return Consume(':');
}

bool JsonScanner::scalar() {
  switch (Peek()) {
  case '"':
    return String(nullptr);
  case 't':
    return literal("true");
  case 'f':
    return literal("false");
  case 'n':
    return literal("null");
  default:
    return number();
  }
}

bool JsonScanner::literal(std::string_view word) {
  if (text_.substr(pos_, word.size()) != word) {
    return false;
  }
  pos_ += word.size();
  return true;
}

bool JsonScanner::digits() {
  if (!isDigit(Peek())) {
    return false;
  }
  while (isDigit(Peek())) {
    ++pos_;
  }
  return true;
}

bool JsonScanner::number() {
  const std::size_t start = pos_;
  Consume('-');
  if (!Consume('0') && !digits()) {
    return false;
  }
  if (Consume('.') && !digits()) {
    return false;
  }
  if (Consume('e') || Consume('E')) {
    if (!Consume('+')) {
      Consume('-');
    }
    if (!digits()) {
      return false;
    }
  }
  // As nlohmann's parser: a number beyond the range of a double makes the text invalid.
  const std::string token(text_.substr(start, pos_ - start));
  return std::isfinite(std::strtod(token.c_str(), nullptr));
}

} // namespace lumivane
