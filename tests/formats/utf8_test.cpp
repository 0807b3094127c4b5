#include "formats/utf8.hpp"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

TEST(DecodeRune, AcceptsOnlyWellFormedSequences) {
  struct Case {
    std::string text;
    char32_t rune;
    std::size_t size;
  } cases[] = {
      {"a", U'a', 1},
      {"\xc2\x80", U'\u0080', 2},
      {"\xdf\xbf", U'\u07ff', 2},
      {"\xe0\xa0\x80", U'\u0800', 3},
      {"\xed\x9f\xbf", U'\ud7ff', 3},
      {"\xee\x80\x80", U'\ue000', 3},
      {"\xf0\x90\x80\x80", U'\U00010000', 4},
      {"\xf4\x8f\xbf\xbf", U'\U0010ffff', 4},
      {"\xc1\xbf", kReplacementChar, 1},         // overlong
      {"\xe0\x9f\xbf", kReplacementChar, 1},     // overlong
      {"\xf0\x8f\xbf\xbf", kReplacementChar, 1}, // overlong
      {"\xed\xa0\x80", kReplacementChar, 1},     // surrogate
      {"\xf4\x90\x80\x80", kReplacementChar, 1}, // above U+10FFFF
      {"\xf5\x80\x80\x80", kReplacementChar, 1},
      {"\xe2\x82", kReplacementChar, 1}, // truncated
      {"\xe2\x82x", kReplacementChar, 1},
      {"\xbf", kReplacementChar, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    const DecodedRune decoded = DecodeRune(c.text);
    EXPECT_EQ(decoded.rune, c.rune);
    EXPECT_EQ(decoded.size, c.size);
  }
}

TEST(TrimSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {" a b \n", "a b"},
      {"\xc2\x85\xc2\xa0x\xe1\x9a\x80\xe2\x80\x8a", "x"},
      {"\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xafx\xe2\x81\x9f\xe3\x80\x80", "x"},
      {"\xe2\x80\x8bx\xef\xbb\xbf", "\xe2\x80\x8bx\xef\xbb\xbf"}, // zero width, BOM: not space
      {"\xa0x\xa0", "\xa0x\xa0"},                                 // a bare byte is not NBSP
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(TrimSpace(c.text), c.want);
  }
}

} // namespace
} // namespace lumivane
