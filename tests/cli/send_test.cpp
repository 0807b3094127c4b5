/*
 * Checks how parseSend fills SendFlags: the defaults, one value for every option, and the stop for
 * help. Unlike get, options after the first operand are not picked up but stay operands.
 */
#include "cli/listings.hpp"
#include "cli/send.hpp"
#include "support/secret_string_printer.hpp"

#include <gtest/gtest.h>

namespace lumivane::cli {
namespace {

using namespace std::chrono_literals;
using Args = Arguments;

TEST(ParseSend, DefaultsWithoutOptions) {
  const auto parsed = parseSend(Args{});
  ASSERT_TRUE(parsed) << parsed.error().text;
  const SendFlags& f = parsed->flags;
  EXPECT_EQ(f.server, "");
  EXPECT_EQ(f.file, "");
  EXPECT_EQ(f.ttl, 24h);
  EXPECT_EQ(f.views, 1);
  EXPECT_FALSE(f.shortLink);
  EXPECT_FALSE(f.status);
  EXPECT_EQ(f.format, "");
  EXPECT_EQ(f.passphraseFile, "");
  EXPECT_TRUE(parsed->operands.empty());
}

// "-views=0b11" is read as binary, giving 3, and the later "--views=5" must not change it, because
// parsing ended at "extra". "-pass" is the value of "--passphrase-file" despite its dash. One and
// two dashes, and values after "=" or as the next argument, are mixed on purpose.
TEST(ParseSend, ReadsEveryOptionAndStopsAtTheFirstOperand) {
  const auto parsed =
      parseSend(Args{"--server", "https://example.test/", "-file=notes.txt", "--ttl", "1h30m",
                     "-views=0b11", "--short", "-status=T", "-format", "json", "--passphrase-file",
                     "-pass", "extra", "--views=5"});
  ASSERT_TRUE(parsed) << parsed.error().text;
  const SendFlags& f = parsed->flags;
  EXPECT_EQ(f.server, "https://example.test/");
  EXPECT_EQ(f.file, "notes.txt");
  EXPECT_EQ(f.ttl, 90min);
  EXPECT_EQ(f.views, 3);
  EXPECT_TRUE(f.shortLink);
  EXPECT_TRUE(f.status);
  EXPECT_EQ(f.format, "json");
  EXPECT_EQ(f.passphraseFile, "-pass");
  EXPECT_EQ(parsed->operands, (Args{"extra", "--views=5"}));
}

// The help text must be the listing alone, with no error line before it.
TEST(ParseSend, HelpGivesTheListing) {
  const auto parsed = parseSend(Args{"-h"});
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().kind, ParseStop::Kind::Help);
  EXPECT_EQ(parsed.error().text, test::kSendListing);
}

} // namespace
} // namespace lumivane::cli
