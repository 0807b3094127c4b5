#include "cli/integer.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace lumivane::cli {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(ParseInt, AcceptsEveryBaseSignAndUnderscores) {
  struct Case {
    std::string_view text;
    std::int64_t value;
  };
  const Case cases[] = {
      {"0", 0},
      {"00", 0},
      {"7", 7},
      {"+7", 7},
      {"-7", -7},
      {"0x1F", 31},
      {"0X1f", 31},
      {"0o17", 15},
      {"0O17", 15},
      {"017", 15}, // a leading 0 means octal
      {"0b101", 5},
      {"0B101", 5},
      {"1_000", 1000},
      {"0x_ff", 255}, // between the prefix and a digit
      {"0_7", 7},
      {"-0b1_0", -2},
      {"9223372036854775807", kMax},
      {"-9223372036854775808", kMin},
      {"0x7fffffffffffffff", kMax},
      {"-0x8000000000000000", kMin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = ParseInt(c.text);
    ASSERT_TRUE(parsed) << parsed.error().message();
    EXPECT_EQ(*parsed, c.value);
  }
}

TEST(ParseInt, TellsOutOfRangeFromMalformed) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  const Case cases[] = {
      {"9223372036854775808", "value out of range"},
      {"-9223372036854775809", "value out of range"},
      {"0x8000000000000000", "value out of range"},
      {"18446744073709551616", "value out of range"}, // beyond 64 unsigned bits too
      // The overflow is noticed before the stray letter is reached.
      {"99999999999999999999x", "value out of range"},
      {"", "parse error"},
      {"+", "parse error"},
      {"-", "parse error"},
      {"+-1", "parse error"}, // one sign only
      {"1_", "parse error"},  // an underscore must stand between digits
      {"_1", "parse error"},
      {"1__0", "parse error"},
      {"0x_", "parse error"},
      {"0x", "parse error"}, // a prefix without digits reads as octal "x"
      {"0o", "parse error"},
      {"08", "parse error"}, // 8 is no octal digit
      {"0b2", "parse error"},
      {"0xg", "parse error"},
      {"1e3", "parse error"},
      {"1.0", "parse error"},
      {" 1", "parse error"},
      {"1 ", "parse error"},
      {"\u0661", "parse error"}, // only ASCII digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = ParseInt(c.text);
    ASSERT_FALSE(parsed) << *parsed;
    EXPECT_EQ(parsed.error().message(), c.message);
  }
}

} // namespace
} // namespace lumivane::cli
