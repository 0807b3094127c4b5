/*
 * Feeds parseGet tables of argument lists and compares the whole outcome: flags and operands on
 * success, kind and text on a stop. Options may stand on either side of the link because the
 * arguments are reordered before they are parsed, so the expected operands are those left after
 * that step. A stop carries the complete text to show, which ends with the listing from
 * listings.hpp.
 */
#include "cli/get.hpp"
#include "cli/listings.hpp"
#include "support/secret_string_printer.hpp"

#include <gtest/gtest.h>

namespace lumivane::cli {
namespace {

using Args = Arguments;

TEST(ParseGet, TakesOptionsOnEitherSideOfTheLink) {
  struct Case {
    Args args;
    std::string output;
    std::string passphraseFile;
    Args operands;
  };
  const Case cases[] = {
      {{"link"}, "", "", {"link"}},
      {{"-o", "out.txt", "link"}, "out.txt", "", {"link"}},
      {{"link", "-o", "out.txt", "--passphrase-file=pass"}, "out.txt", "pass", {"link"}},
      {{"link", "second"}, "", "", {"link", "second"}},
      // A last "-o" takes the link as its value once reordered, leaving no operand.
      {{"link", "-o"}, "link", "", {}},
      // "--" keeps its reordered company as operands.
      {{"link", "--", "-o"}, "", "", {"-o", "link"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto parsed = parseGet(c.args);
    // A failed assertion leaves the whole test, not just this case, so the checks below never read
    // the flags of a failed parse.
    ASSERT_TRUE(parsed) << parsed.error().text;
    EXPECT_EQ(parsed->flags.output, c.output);
    EXPECT_EQ(parsed->flags.passphraseFile, c.passphraseFile);
    EXPECT_EQ(parsed->operands, c.operands);
  }
}

// Help gives the listing alone, while an error puts one line naming the option before it. "-burn"
// serves as the undefined option here.
TEST(ParseGet, StopsWithTheListing) {
  struct Case {
    Args args;
    ParseStop::Kind kind;
    std::string text;
  };
  const Case cases[] = {
      {{"link", "--help"}, ParseStop::Kind::Help, std::string(test::kGetListing)},
      {{"-o"},
       ParseStop::Kind::Error,
       "flag needs an argument: -o\n" + std::string(test::kGetListing)},
      {{"link", "-burn"},
       ParseStop::Kind::Error,
       "flag provided but not defined: -burn\n" + std::string(test::kGetListing)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto parsed = parseGet(c.args);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().kind, c.kind);
    EXPECT_EQ(parsed.error().text, c.text);
  }
}

} // namespace
} // namespace lumivane::cli
