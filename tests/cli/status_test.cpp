/*
 * Checks both outcomes of parseStatus: accepted argument lists by their burn flag and operands,
 * refused ones by the kind and exact text of the error.
 */
#include "cli/listings.hpp"
#include "cli/status.hpp"
#include "support/secret_string_printer.hpp"

#include <gtest/gtest.h>

namespace lumivane::cli {
namespace {

using Args = Arguments;

TEST(ParseStatus, BurnMayFollowTheLinkAndNeverTakesAValue) {
  struct Case {
    Args args;
    bool burn;
    Args operands;
  };
  const Case cases[] = {
      {{"link"}, false, {"link"}},
      {{"link", "--burn"}, true, {"link"}},
      {{"-burn", "link"}, true, {"link"}},
      {{"link", "--burn=false"}, false, {"link"}},
      {{"--burn", "link", "other"}, true, {"link", "other"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const auto parsed = parseStatus(c.args);
    // Fatal, because the next lines dereference the result; a refused case therefore also ends the
    // loop before the later ones.
    ASSERT_TRUE(parsed) << parsed.error().text;
    EXPECT_EQ(parsed->flags.burn, c.burn);
    EXPECT_EQ(parsed->operands, c.operands);
  }
}

TEST(ParseStatus, StopsWithTheListing) {
  // Even with a value attached, this stops as Help, with the bare listing and no message before
  // it.
  const auto help = parseStatus(Args{"link", "-help=x"});
  ASSERT_FALSE(help);
  EXPECT_EQ(help.error().kind, ParseStop::Kind::Help);
  EXPECT_EQ(help.error().text, test::kStatusListing);

  const auto bad = parseStatus(Args{"link", "--burn=now"});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, ParseStop::Kind::Error);
  // The message names the flag with one dash although two were typed.
  EXPECT_EQ(bad.error().text, "invalid boolean value \"now\" for -burn: parse error\n" +
                                  std::string(test::kStatusListing));
}

} // namespace
} // namespace lumivane::cli
