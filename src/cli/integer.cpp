/*
 * Turns the text of a whole number into a signed 64-bit value, taking the base from a 0b, 0o, 0x
 * or plain leading 0 and otherwise decimal. ParseInt strips one sign, has the rest read as an
 * unsigned magnitude, and only then applies the signed range. Malformed text and numbers that do
 * not fit give different errors.
 */
#include "cli/integer.hpp"

#include <limits>

namespace lumivane::cli {

namespace {

std::unexpected<Error> parseError() {
  return Fail("parse error");
}

std::unexpected<Error> rangeError() {
  return Fail("value out of range");
}

char lower(char c) {
  // Setting this bit changes no digit and turns no other character into a letter, so the range
  // tests on the result hold for any input.
  return static_cast<char>(c | 0x20);
}

bool isDigitIn(char c, bool hex) {
  return (c >= '0' && c <= '9') || (hex && lower(c) >= 'a' && lower(c) <= 'f');
}

// Underscores may only separate digits, a base prefix counting as a digit. The text is the
// whole number with its sign and prefix.
bool underscoresFit(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    s.remove_prefix(1);
  }
  char saw = '^'; // '^' start, '0' digit or prefix, '_' underscore, '!' anything else
  bool hex = false;
  std::size_t i = 0;
  if (s.size() >= 2 && s[0] == '0' &&
      (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
    i = 2;
    // Lets an underscore follow the prefix directly, as in 0x_1F.
    saw = '0';
    hex = lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    if (isDigitIn(s[i], hex)) {
      saw = '0';
    } else if (s[i] == '_') {
      if (saw != '0') {
        return false;
      }
      saw = '_';
    } else {
      if (saw == '_') {
        return false;
      }
      saw = '!';
    }
  }
  return saw != '_';
}

// The unsigned part, digits checked against the base. An overflow saturates at the largest
// value as soon as it happens, so that whatever follows no longer counts.
Result<std::uint64_t> parseMagnitude(std::string_view s) {
  if (s.empty()) {
    return parseError();
  }
  // Kept with its prefix for the underscore check: 0_7 is valid, but the _7 left after stripping
  // is not.
  const std::string_view whole = s;
  unsigned base = 10;
  if (s[0] == '0') {
    if (s.size() >= 3 && lower(s[1]) == 'b') {
      base = 2;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && lower(s[1]) == 'o') {
      base = 8;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && lower(s[1]) == 'x') {
      base = 16;
      s.remove_prefix(2);
    } else {
      // A lone 0 leaves no digits and yields 0; a bare 0x fails below, as x is no octal digit.
      base = 8;
      s.remove_prefix(1);
    }
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t cutoff = kMax / base + 1;
  bool underscores = false;
  std::uint64_t n = 0;
  for (const char c : s) {
    unsigned digit = 0;
    if (c == '_') {
      underscores = true;
      continue;
    }
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (lower(c) >= 'a' && lower(c) <= 'z') {
      digit = static_cast<unsigned>(lower(c) - 'a' + 10);
    } else {
      return parseError();
    }
    if (digit >= base) {
      return parseError();
    }
    // From cutoff on, multiplying by base would wrap; in decimal that is 1844674407370955162.
    if (n >= cutoff) {
      return kMax;
    }
    n *= base;
    const std::uint64_t next = n + digit;
    // The product fits but adding the digit may wrap, as for 18446744073709551616.
    if (next < n) {
      return kMax;
    }
    n = next;
  }
  if (underscores && !underscoresFit(whole)) {
    return parseError();
  }
  return n;
}

} // namespace

Result<std::int64_t> ParseInt(std::string_view text) {
  if (text.empty()) {
    return parseError();
  }
  std::string_view s = text;
  const bool negative = s[0] == '-';
  if (s[0] == '+' || s[0] == '-') {
    s.remove_prefix(1);
  }
  const auto magnitude = parseMagnitude(s);
  if (!magnitude) {
    return std::unexpected(magnitude.error());
  }
  constexpr std::uint64_t kCutoff = std::uint64_t{1} << 63;
  // The negative side reaches one further: -9223372036854775808 is accepted, its positive
  // counterpart is not.
  if ((!negative && *magnitude >= kCutoff) || (negative && *magnitude > kCutoff)) {
    return rangeError();
  }
  if (negative) {
    // Negated while unsigned, since 2^63 has no positive signed form.
    return static_cast<std::int64_t>(~*magnitude + 1);
  }
  return static_cast<std::int64_t>(*magnitude);
}

} // namespace lumivane::cli
