#include "formats/quote.hpp"

#include <gtest/gtest.h>

namespace lumivane {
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

// Letters, marks, numbers, punctuation and symbols print; separators, controls, format
// characters, private use and unassigned code points do not. One code point of each general
// category, and neighbours across the boundaries between printing and not.
TEST(Quote, PrintsTheGraphicCategoriesOnly) {
  struct Case {
    std::string_view text;
    std::string_view quoted;
  };
  const Case cases[] = {
      // Lu Ll Lt Lm Lo, Mn Mc Me, Nd Nl No.
      {"\u03a9\u00df\u01c5\u02b0\u05d0", "\"\u03a9\u00df\u01c5\u02b0\u05d0\""},
      {"a\u0301\u0903\u20dd", "\"a\u0301\u0903\u20dd\""},
      {"\u0660\u2160\u00b2", "\"\u0660\u2160\u00b2\""},
      // Pc Pd Ps Pe Pi Pf Po, Sm Sc Sk So.
      {"\u203f\u2010\u300c\u300d\u00ab\u00bb\u00a1",
       "\"\u203f\u2010\u300c\u300d\u00ab\u00bb\u00a1\""},
      {"\u00d7\u20ac\u00a8\u00a9", "\"\u00d7\u20ac\u00a8\u00a9\""},
      // Zs Zl Zp, Cc Cf Co and Cn.
      {"\u2000\u2028\u2029", R"("\u2000\u2028\u2029")"},
      {"\u009f\u200e\U000f0000\u0378", R"("\u009f\u200e\U000f0000\u0378")"},
      // Neighbours: the last C1 control, a no-break space, an inverted exclamation mark; an
      // Arabic letter mark between two punctuation marks; the last format character of the
      // Specials block before the object replacement character; the end of the Hangul
      // syllables, unassigned, private use and a CJK compatibility ideograph; an unassigned
      // code point between two Greek letters; the last private use code point and a
      // noncharacter; variation selectors are marks.
      {"\u009f\u00a0\u00a1", "\"\\u009f\\u00a0\u00a1\""},
      {"\u061b\u061c\u061d", "\"\u061b\\u061c\u061d\""},
      {"\ufffb\ufffc", "\"\\ufffb\ufffc\""},
      {"\ud7a3\ud7a4\ue000\uf8ff\uf900", "\"\ud7a3\\ud7a4\\ue000\\uf8ff\uf900\""},
      {"\u0377\u0378\u037a", "\"\u0377\\u0378\u037a\""},
      {"\U0010fffd\U0010fffe", R"("\U0010fffd\U0010fffe")"},
      {"\u2764\ufe0f\U000e0100", "\"\u2764\ufe0f\U000e0100\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(Quote(c.text), c.quoted);
  }
}

TEST(EscapeControls, ShowsControlsAndBadBytesAsEscapesAndKeepsAllElse) {
  struct Case {
    std::string_view text;
    std::string_view shown;
  };
  const Case cases[] = {
      {"", ""},
      // Quotes, backslashes, UTF-8 and code points that are merely not printable (a no-break
      // space, a format character) are the service's text as it is.
      {R"(say "no" \n)", R"(say "no" \n)"},
      {"é中😀\u00a0\u200b\ufffd", "é中😀\u00a0\u200b\ufffd"},
      // A line break would forge a line; escape sequences would colour or retitle the terminal.
      {"first line\nsecond line", R"(first line\nsecond line)"},
      {"\x1b[31mRED\x1b]0;title\a\r", R"(\x1b[31mRED\x1b]0;title\a\r)"},
      {std::string_view("\x00\t\x7f", 3), R"(\x00\t\x7f)"},
      // The C1 controls, U+009B being a one-character CSI to many terminals.
      {"\u0080\u009b\u009f", R"(\u0080\u009b\u009f)"},
      // Not UTF-8: a lone byte of a C1 control in Latin-1, a truncated sequence, an overlong
      // form of ESC.
      {"\x9b"
       "31m",
       R"(\x9b31m)"},
      {"ok\xe2\x82", R"(ok\xe2\x82)"},
      {"\xc0\x9b", R"(\xc0\x9b)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(EscapeControls(c.text), c.shown);
  }
}

} // namespace
} // namespace lumivane
