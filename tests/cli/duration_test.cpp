#include "cli/duration.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace lumivane::cli {
namespace {

using std::chrono::nanoseconds;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kSecond = 1'000'000'000;

TEST(ParseDuration, AcceptsNumbersWithUnits) {
  struct Case {
    std::string_view text;
    std::int64_t nanoseconds;
  };
  const Case cases[] = {
      {"0", 0},
      {"-0", 0},
      {"+0", 0},
      {"0s", 0},
      {"1ns", 1},
      {"1us", 1000},
      {"1\u00b5s", 1000}, // micro sign
      {"1\u03bcs", 1000}, // Greek mu
      {"1ms", 1'000'000},
      {"90m", 90 * 60 * kSecond},
      {"1.5h", 5400 * kSecond},
      {"1h30m", 5400 * kSecond},
      {".5h", 1800 * kSecond},
      {"1.h", 3600 * kSecond},
      {"-1.5s", -1500'000'000},
      {"+5m", 300 * kSecond},
      {"1h1m1s1ms1us1ns", 3661 * kSecond + 1'001'001},
      {"1.000000001s", kSecond + 1},
      {"0.1ns", 0},                                  // fractions of a nanosecond are dropped
      {"1.00000000000000000000000000001s", kSecond}, // digits beyond 63 bits add nothing
      {"9223372036854775807ns", kMax},
      {"2562047h47m16.854775807s", kMax},
      {"-9223372036854775808ns", kMin},
      {"-2562047h47m16.854775808s", kMin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = ParseDuration(c.text);
    ASSERT_TRUE(parsed) << parsed.error().message();
    EXPECT_EQ(parsed->count(), c.nanoseconds);
  }
}

TEST(ParseDuration, RefusesMalformedAndOverflowingTexts) {
  const std::string_view cases[] = {
      "",
      "+",
      "-",
      ".",   // no digits
      ".s",  // no digits before the unit
      "1",   // only a lone 0 may lack a unit
      "00",  // not a lone 0
      "0.5", // no unit
      "1x",
      "1S",
      "1hh",
      "1h ",
      " 1h",
      "h",
      "1e3s",
      "1h-1m",                     // a sign only at the start
      "1.5.5s",                    // a second point starts a number without a unit
      "9223372036854775808ns",     // one past the largest
      "-9223372036854775809ns",    // one past the smallest
      "2562048h",                  // the unit overflows
      "2562047h47m16.854775808s",  // the sum overflows
      "99999999999999999999999ns", // the digits overflow
  };
  for (const std::string_view text : cases) {
    SCOPED_TRACE(text);
    const auto parsed = ParseDuration(text);
    ASSERT_FALSE(parsed) << parsed->count();
    EXPECT_EQ(parsed.error().message(), "parse error");
  }
}

TEST(FormatDuration, PrintsTheShortestForm) {
  struct Case {
    std::int64_t nanoseconds;
    std::string_view text;
  };
  const Case cases[] = {
      {0, "0s"},
      {1, "1ns"},
      {999, "999ns"},
      {1000, "1\u00b5s"},
      {1500, "1.5\u00b5s"},
      {500'000'000, "500ms"},
      {1'500'000'000, "1.5s"},
      {90 * kSecond, "1m30s"},
      {3600 * kSecond, "1h0m0s"},
      {3660 * kSecond + 1, "1h1m0.000000001s"},
      {24 * 3600 * kSecond, "24h0m0s"},
      {-1'500'000'000, "-1.5s"},
      {-1, "-1ns"},
      {kMax, "2562047h47m16.854775807s"},
      {kMin, "-2562047h47m16.854775808s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatDuration(nanoseconds(c.nanoseconds)), c.text);
  }
}

} // namespace
} // namespace lumivane::cli
