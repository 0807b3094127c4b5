#include "cli/quote.hpp"

#include <gtest/gtest.h>

namespace lumivane::cli {
namespace {

TEST(Quote, EscapesLikeAGoQuotedString) {
  struct Case {
    std::string_view text;
    std::string_view quoted;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {R"(a"b\c)", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string_view("\x00\x1f\x7f", 3), R"("\x00\x1f\x7f")"},
      // Printable UTF-8, combining marks and a well-formed U+FFFD stay as they are.
      {"é中😀e\u0301\ufffd", "\"é中😀e\u0301\ufffd\""},
      // Bytes that are not valid UTF-8, one escape per byte: a lone continuation byte, a
      // truncated sequence, an overlong NUL, a surrogate, a value above U+10FFFF.
      {"\xff", R"("\xff")"},
      {"\xc3(", R"("\xc3(")"},
      {"\xe2\x82", R"("\xe2\x82")"},
      {"\xc0\x80", R"("\xc0\x80")"},
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
      // Valid code points that are not printable: a C1 control, spaces other than ASCII's,
      // format characters, private use, a noncharacter beyond the first plane.
      {"\u0085", R"("\u0085")"},
      {"\u00a0\u3000", R"("\u00a0\u3000")"},
      {"\u00ad\u2028\ufeff", R"("\u00ad\u2028\ufeff")"},
      {"\ue000", R"("\ue000")"},
      {"\U000e0001\U0010ffff", R"("\U000e0001\U0010ffff")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(Quote(c.text), c.quoted);
  }
}

} // namespace
} // namespace lumivane::cli
