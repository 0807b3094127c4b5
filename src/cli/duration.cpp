/*
 * Converts between duration text and signed 64-bit nanoseconds, in both directions. ParseDuration
 * eats its view from the front, one number with its unit at a time, and adds up an unsigned
 * magnitude; the sign is applied only at the end, because the most negative count has a magnitude
 * that no positive count reaches. FormatDuration works on the magnitude too, but builds its text
 * from the right, smallest unit first, by inserting at the front.
 */
#include "cli/duration.hpp"

#include <array>
#include <cstdint>
#include <utility>

namespace lumivane::cli {

namespace {

constexpr std::uint64_t kMicrosecond = 1000;
constexpr std::uint64_t kMillisecond = 1000 * kMicrosecond;
constexpr std::uint64_t kSecond = 1000 * kMillisecond;
constexpr std::uint64_t kMinute = 60 * kSecond;
constexpr std::uint64_t kHour = 60 * kMinute;

// The magnitude of the most negative duration; every positive one is below it.
constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;

constexpr std::array<std::pair<std::string_view, std::uint64_t>, 8> kUnits{{
    {"ns", 1},
    {"us", kMicrosecond},
    {"\u00b5s", kMicrosecond},
    {"\u03bcs", kMicrosecond},
    {"ms", kMillisecond},
    {"s", kSecond},
    {"m", kMinute},
    {"h", kHour},
}};

std::unexpected<Error> parseError() {
  return Fail("parse error");
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The value is digits / scale: ".25" gives digits 25 and scale 100.
struct Fraction {
  std::uint64_t digits = 0;
  double scale = 1;
};

// The digits of a fraction beyond 63 bits add nothing that a nanosecond count could show, so
// they are skipped rather than refused.
Fraction leadingFraction(std::string_view& s) {
  Fraction f;
  bool full = false;
  std::size_t i = 0;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    if (full) {
      continue;
    }
    const std::uint64_t next = f.digits * 10 + static_cast<std::uint64_t>(s[i] - '0');
    // The product may have wrapped by now, but unsigned wrapping is defined, and the first test
    // discards such a result.
    if (f.digits > (kLimit - 1) / 10 || next > kLimit) {
      full = true;
      continue;
    }
    f.digits = next;
    f.scale *= 10;
  }
  s.remove_prefix(i);
  return f;
}

} // namespace

Result<std::chrono::nanoseconds> ParseDuration(std::string_view text) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Tested after the sign is removed, so "+0" and "-0" pass without a unit as well.
  if (s == "0") {
    return std::chrono::nanoseconds(0);
  }
  if (s.empty()) {
    return parseError();
  }
  std::uint64_t total = 0;
  while (!s.empty()) {
    if (s[0] != '.' && !isDigit(s[0])) {
      return parseError();
    }
    std::uint64_t whole = 0;
    std::size_t i = 0;
    for (; i < s.size() && isDigit(s[i]); ++i) {
      // Checked before multiplying: from at most 2^63 / 10, ten times the value plus a digit still
      // fits in 64 unsigned bits, and the test below then sees the true result.
      if (whole > kLimit / 10) {
        return parseError();
      }
      whole = whole * 10 + static_cast<std::uint64_t>(s[i] - '0');
      if (whole > kLimit) {
        return parseError();
      }
    }
    const bool haveWhole = i > 0;
    s.remove_prefix(i);

    Fraction fraction;
    bool haveFraction = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      const std::size_t before = s.size();
      fraction = leadingFraction(s);
      // Compares lengths because digits is 0 for ".0" too. A number may lack digits on one side of
      // the point, but a point alone is refused.
      haveFraction = s.size() != before;
    }
    if (!haveWhole && !haveFraction) {
      return parseError();
    }

    std::size_t unitLength = 0;
    // The unit runs up to the next digit or point, so "ms" is compared whole and not taken for
    // "m", and "1h30m" splits after the "h". A missing or unknown unit leaves unit at 0.
    while (unitLength < s.size() && s[unitLength] != '.' && !isDigit(s[unitLength])) {
      ++unitLength;
    }
    const std::string_view unitName = s.substr(0, unitLength);
    s.remove_prefix(unitLength);
    std::uint64_t unit = 0;
    for (const auto& [name, size] : kUnits) {
      if (name == unitName) {
        unit = size;
      }
    }
    // Dividing the limit avoids an overflow in the check itself, and testing for 0 first avoids a
    // division by zero.
    if (unit == 0 || whole > kLimit / unit) {
      return parseError();
    }
    whole *= unit;
    // For "1.5h", whole is 3.6e12 here and 5 * (3.6e12 / 10) = 1.8e12 is added. The cast drops any
    // part below a nanosecond.
    if (fraction.digits > 0) {
      // In double, the fraction of an hour stays exact to the nanosecond.
      whole += static_cast<std::uint64_t>(static_cast<double>(fraction.digits) *
                                          (static_cast<double>(unit) / fraction.scale));
      if (whole > kLimit) {
        return parseError();
      }
    }
    total += whole;
    if (total > kLimit) {
      return parseError();
    }
  }
  if (negative) {
    // Two's complement: the magnitude 2^63 maps to the most negative count.
    return std::chrono::nanoseconds(static_cast<std::int64_t>(~total + 1));
  }
  // A magnitude of exactly 2^63 is valid only with a minus sign.
  if (total > kLimit - 1) {
    return parseError();
  }
  return std::chrono::nanoseconds(static_cast<std::int64_t>(total));
}

namespace {

// Writes the last `precision` decimal digits of v as a fraction (".5"), without trailing
// zeros and without the point when they are all zero, and returns v without those digits.
std::uint64_t prependFraction(std::string& out, std::uint64_t v, int precision) {
  std::string digits;
  bool significant = false;
  // Digits come out last one first. Zeros are skipped until a nonzero digit appears and kept after
  // it: 1050 with precision 3 gives ".05" and returns 1.
  for (int i = 0; i < precision; ++i) {
    const auto digit = static_cast<char>('0' + v % 10);
    significant = significant || digit != '0';
    if (significant) {
      digits.insert(digits.begin(), digit);
    }
    v /= 10;
  }
  if (significant) {
    out.insert(0, "." + digits);
  }
  return v;
}

void prependInteger(std::string& out, std::uint64_t v) {
  out.insert(0, std::to_string(v));
}

} // namespace

std::string FormatDuration(std::chrono::nanoseconds duration) {
  const std::int64_t count = duration.count();
  const bool negative = count < 0;
  std::uint64_t u = static_cast<std::uint64_t>(count);
  // Negated as unsigned, since the magnitude of the most negative count does not fit in int64_t.
  if (negative) {
    u = ~u + 1;
  }
  std::string out = "s";
  if (u < kSecond) {
    if (u == 0) {
      return "0s";
    }
    int precision = 0;
    if (u < kMicrosecond) {
      out.insert(0, "n");
    } else if (u < kMillisecond) {
      precision = 3;
      out.insert(0, "\u00b5");
    } else {
      precision = 6;
      out.insert(0, "m");
    }
    u = prependFraction(out, u, precision);
    prependInteger(out, u);
  } else {
    // From here u counts whole seconds: 90.5 s leaves 90, printed as 30 with one minute carried
    // over, "1m30.5s".
    u = prependFraction(out, u, 9);
    prependInteger(out, u % 60);
    u /= 60;
    // u holds all the minutes, not yet reduced by hours, so a full hour still prints its zeros:
    // "1h0m0s".
    if (u > 0) {
      out.insert(0, "m");
      prependInteger(out, u % 60);
      u /= 60;
      // Hours are the largest unit: days differ in length.
      if (u > 0) {
        out.insert(0, "h");
        prependInteger(out, u);
      }
    }
  }
  if (negative) {
    out.insert(0, "-");
  }
  return out;
}

} // namespace lumivane::cli
