/*
 * Exercises FlagSet through four options bound to the fixture's fields. Defining an option stores
 * its default in the field, and Parse then overwrites the field and returns the operands left
 * over, or a ParseStop with a kind and a text to print. Each test gets a new fixture, but the rows
 * of one table share it, so values set by one row are still there in the next.
 */
#include "cli/flags.hpp"
#include "support/secret_string_printer.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace lumivane::cli {
namespace {

using namespace std::chrono_literals;
using Args = Arguments;

// One option of each kind, so that every path of the parser can be reached.
class FlagSetTest : public ::testing::Test {
protected:
  // The set writes through these addresses, so the fields must live as long as it is used. The
  // options are defined out of byte order, which lets the listing test show that they are sorted.
  FlagSetTest() {
    set_.String("name", &name_, "who to greet");
    set_.Int("count", &count_, 0, "how often");
    set_.Duration("wait", &wait_, 90s, "pause between");
    set_.Bool("loud", &loud_, "shout");
  }

  // Only -wait shows a default, as the others are empty, zero or false. A Bool has no type word
  // after its name, since it can stand without a value.
  static constexpr std::string_view kListing = "Usage of demo:\n"
                                               "  -count int\n"
                                               "    \thow often\n"
                                               "  -loud\n"
                                               "    \tshout\n"
                                               "  -name string\n"
                                               "    \twho to greet\n"
                                               "  -wait duration\n"
                                               "    \tpause between (default 1m30s)\n";

  FlagSet set_{"demo"};
  std::string name_;
  // This field and loud_ start at values other than their defaults (-1 against 0, true against
  // false), so a definition that stored nothing would be noticed.
  std::int64_t count_ = -1;
  std::chrono::nanoseconds wait_{};
  bool loud_ = true;
};

TEST_F(FlagSetTest, DefiningStoresTheDefaults) {
  EXPECT_EQ(name_, "");
  EXPECT_EQ(count_, 0);
  EXPECT_EQ(wait_, 90s);
  EXPECT_FALSE(loud_);
}

TEST_F(FlagSetTest, ListsOptionsInByteOrderWithNonZeroDefaults) {
  EXPECT_EQ(set_.Listing(), kListing);
}

// -name needs a value and takes "-loud" as it stands. The later -loud takes none, so "rest" is not
// its value but the first operand, and -x after it is never looked up. The prefix 0x makes 0x10
// hexadecimal, 16.
TEST_F(FlagSetTest, TakesValuesAfterEqualsOrFromTheNextArgument) {
  // One and two dashes are the same option; a value may look like an option.
  const auto operands =
      set_.Parse(Args{"-name", "-loud", "--count=0x10", "--wait", "1h", "-loud", "rest", "-x"});
  ASSERT_TRUE(operands) << operands.error().text;
  EXPECT_EQ(name_, "-loud");
  EXPECT_EQ(count_, 16);
  EXPECT_EQ(wait_, 1h);
  EXPECT_TRUE(loud_);
  EXPECT_EQ(*operands, (Args{"rest", "-x"}));
}

// "-name=" gives an empty value, which replaces "a" and is not a missing argument. A Bool can be
// turned off only with the equals form, because it never takes the next argument.
TEST_F(FlagSetTest, KeepsTheLastValue) {
  const auto operands = set_.Parse(Args{"-count=1", "-count", "2", "--loud", "-loud=false",
                                        "-name=a", "-name=", "-wait=1s", "--wait=2s"});
  ASSERT_TRUE(operands) << operands.error().text;
  EXPECT_EQ(count_, 2);
  EXPECT_FALSE(loud_);
  EXPECT_EQ(name_, "");
  EXPECT_EQ(wait_, 2s);
}

TEST_F(FlagSetTest, AcceptsTheTwelveTruthWords) {
  for (const std::string word : {"1", "t", "T", "true", "True", "TRUE"}) {
    SCOPED_TRACE(word);
    // Set to the opposite first, so a word that was accepted but not stored would fail the check
    // below.
    loud_ = false;
    ASSERT_TRUE(set_.Parse(Args{"-loud=" + word}));
    EXPECT_TRUE(loud_);
  }
  for (const std::string word : {"0", "f", "F", "false", "False", "FALSE"}) {
    SCOPED_TRACE(word);
    loud_ = true;
    ASSERT_TRUE(set_.Parse(Args{"-loud=" + word}));
    EXPECT_FALSE(loud_);
  }
}

// The count stays 0 in every row: a -count=1 after the stop is handed back as text, not applied.
TEST_F(FlagSetTest, StopsAtTheFirstOperand) {
  struct Case {
    Args args;
    Args operands;
  };
  const Case cases[] = {
      {{}, {}},
      {{"-loud", "x", "-count=1"}, {"x", "-count=1"}},
      {{"-loud", "", "-count=1"}, {"", "-count=1"}}, // an empty argument is an operand
      {{"-", "-count=1"}, {"-", "-count=1"}},        // so is a lone dash
      {{"-loud", "--", "-count=1"}, {"-count=1"}},   // "--" ends the options and goes
      {{"--", "--", "x"}, {"--", "x"}},              // only the first "--" goes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto operands = set_.Parse(c.args);
    ASSERT_TRUE(operands) << operands.error().text;
    EXPECT_EQ(*operands, c.operands);
    EXPECT_EQ(count_, 0);
  }
}

// An Int that overflows has its own message, while a Duration that overflows is a plain parse
// error. Quoting escapes the tab, the invalid byte 0xff and the line separator U+2028, but leaves
// é. The raw strings hold those escapes as typed: \t there is a backslash and a letter.
TEST_F(FlagSetTest, ComposesEachParseErrorWithTheListing) {
  struct Case {
    Args args;
    // The first line only; the check below adds the line break and the listing.
    std::string message;
  };
  const Case cases[] = {
      {{"---loud"}, "bad flag syntax: ---loud"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"--nope=1"}, "flag provided but not defined: -nope"},
      {{"-Loud"}, "flag provided but not defined: -Loud"}, // letter case counts
      {{"--count"}, "flag needs an argument: -count"},
      {{"-name"}, "flag needs an argument: -name"},
      {{"--count", "ten"}, R"(invalid value "ten" for flag -count: parse error)"},
      {{"-count=9223372036854775808"},
       R"(invalid value "9223372036854775808" for flag -count: value out of range)"},
      {{"-wait=9223372036854775808ns"},
       R"(invalid value "9223372036854775808ns" for flag -wait: parse error)"},
      {{"--wait", "\t\xff\u00e9\u2028"},
       R"(invalid value "\t\xffé\u2028" for flag -wait: parse error)"},
      {{"--loud=yes"}, R"(invalid boolean value "yes" for -loud: parse error)"},
      {{"-loud="}, R"(invalid boolean value "" for -loud: parse error)"},
      // The first error ends parsing, and nothing after it counts.
      {{"-count=1", "-nope", "-h"}, "flag provided but not defined: -nope"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto operands = set_.Parse(c.args);
    ASSERT_FALSE(operands);
    EXPECT_EQ(operands.error().kind, ParseStop::Kind::Error);
    EXPECT_EQ(operands.error().text, c.message + "\n" + std::string(kListing));
  }
}

// Neither h nor help is defined in the set, yet both are recognised, with one dash or two, and a
// value after the equals sign is ignored. What follows is not examined: -nope is unknown and the
// last --count lacks its value, but the result is still Help, with no error line before the
// listing.
TEST_F(FlagSetTest, HelpWordsGiveTheListingAlone) {
  const Args cases[] = {
      {"-h"},
      {"--h"},
      {"-help"},
      {"--help"},
      {"-help=x"},
      {"--h="},
      {"-h", "-nope"},
      // A help word after a valid option still stops the parsing at once.
      {"-loud", "--help", "--count"},
  };
  for (const Args& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const auto operands = set_.Parse(args);
    ASSERT_FALSE(operands);
    EXPECT_EQ(operands.error().kind, ParseStop::Kind::Help);
    EXPECT_EQ(operands.error().text, kListing);
  }
}

} // namespace
} // namespace lumivane::cli
