/*
 * Parses a timestamp by fixed positions: the first 19 characters are checked for length,
 * separators and digits, then an optional fraction is cut off and the remainder must be exactly a
 * zone. Layout errors and range errors get different messages. The range checks must come before
 * the final sum, as chrono arithmetic would carry an hour of 25 into the next day.
 */
#include "formats/rfc3339.hpp"

#include <optional>

namespace lumivane {
namespace {

using namespace std::chrono;

constexpr std::string_view kLayout = "YYYY-MM-DDThh:mm:ss";

// The decimal value of text[at, at + width) when every byte there is a digit.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t width) {
  if (at + width > text.size()) {
    return std::nullopt;
  }
  int value = 0;
  for (char c : text.substr(at, width)) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + (c - '0');
  }
  return value;
}

// RFC 3339 section 5.6 allows "t" and "z" in lower case.
bool isLetter(char c, char upper) {
  return c == upper || c == upper - 'A' + 'a';
}

// Reads up to index 16, so the caller must check the length first.
bool separatorsAt(std::string_view text) {
  return text[4] == '-' && text[7] == '-' && isLetter(text[10], 'T') && text[13] == ':' &&
         text[16] == ':';
}

std::unexpected<Error> refuse(std::string_view why) {
  return Fail("bad RFC 3339 time: " + std::string(why));
}

std::unexpected<Error> refuseLayout() {
  return refuse("want YYYY-MM-DDThh:mm:ss[.fraction] and Z or a +hh:mm offset");
}

} // namespace

Result<sys_seconds> ParseRfc3339(std::string_view text) {
  if (text.size() < kLayout.size() || !separatorsAt(text)) {
    return refuseLayout();
  }
  const auto yearValue = digits(text, 0, 4);
  const auto monthValue = digits(text, 5, 2);
  const auto dayValue = digits(text, 8, 2);
  const auto hourValue = digits(text, 11, 2);
  const auto minuteValue = digits(text, 14, 2);
  const auto secondValue = digits(text, 17, 2);
  if (!yearValue || !monthValue || !dayValue || !hourValue || !minuteValue || !secondValue) {
    return refuseLayout();
  }
  std::string_view rest = text.substr(kLayout.size());
  // A "." without a digit after it is left in place and then fails the zone check.
  if (rest.size() >= 2 && rest[0] == '.' && digits(rest, 1, 1)) {
    std::size_t end = 1;
    while (end < rest.size() && digits(rest, end, 1)) {
      ++end;
    }
    rest.remove_prefix(end);
  }
  minutes offset{0};
  // A "Z" keeps the offset at zero. An empty remainder fails both size tests before any character
  // is read.
  if (rest.size() != 1 || !isLetter(rest[0], 'Z')) {
    if (rest.size() != 6 || (rest[0] != '+' && rest[0] != '-') || rest[3] != ':') {
      return refuseLayout();
    }
    const auto offsetHours = digits(rest, 1, 2);
    const auto offsetMinutes = digits(rest, 4, 2);
    if (!offsetHours || !offsetMinutes) {
      return refuseLayout();
    }
    if (*offsetHours > 23 || *offsetMinutes > 59) {
      return refuse("zone offset out of range");
    }
    offset = hours{*offsetHours} + minutes{*offsetMinutes};
    // The sign covers hours and minutes together: "-05:30" is -330 minutes, and subtracting that
    // below turns 12:00 into 17:30 UTC.
    if (rest[0] == '-') {
      offset = -offset;
    }
  }
  if (*monthValue < 1 || *monthValue > 12) {
    return refuse("month out of range");
  }
  const year_month_day date{year{*yearValue}, month{static_cast<unsigned>(*monthValue)},
                            day{static_cast<unsigned>(*dayValue)}};
  // Checks the day against the month's length and leap years: 2024-02-29 passes, 2023-02-29 and
  // day 00 do not.
  if (!date.ok()) {
    return refuse("day out of range");
  }
  if (*hourValue > 23) {
    return refuse("hour out of range");
  }
  if (*minuteValue > 59) {
    return refuse("minute out of range");
  }
  // A leap second, written as :60, is refused too.
  if (*secondValue > 59) {
    return refuse("second out of range");
  }
  // The text gives local time at `offset` east of UTC.
  return sys_days{date} + hours{*hourValue} + minutes{*minuteValue} + seconds{*secondValue} -
         offset;
}

} // namespace lumivane
