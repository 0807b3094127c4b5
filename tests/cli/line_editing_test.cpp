#include "cli/terminal/line_editing.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

namespace lumivane::cli {
namespace {

// A terminal's usual characters, as stty sets them.
termios usualSettings(bool utf8) {
  termios settings{};
  settings.c_iflag = utf8 ? IUTF8 : 0;
  settings.c_lflag = IEXTEN;
  settings.c_cc[VEOF] = '\x04';    // Ctrl-D
  settings.c_cc[VERASE] = '\x7f';  // Backspace
  settings.c_cc[VKILL] = '\x15';   // Ctrl-U
  settings.c_cc[VWERASE] = '\x17'; // Ctrl-W
  settings.c_cc[VLNEXT] = '\x16';  // Ctrl-V
  settings.c_cc[VEOL] = _POSIX_VDISABLE;
  settings.c_cc[VEOL2] = _POSIX_VDISABLE;
  return settings;
}

struct Typed {
  std::string text;
  std::size_t taken; // bytes taken until the input was complete; all when it never was
};

Typed type(const std::string& keys, TypedEnd end, bool utf8 = true) {
  LineEditor editor(usualSettings(utf8), end);
  SecretString text;
  text.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (editor.Take(keys[i], text)) {
      return {text, i + 1};
    }
  }
  return {text, keys.size()};
}

TEST(LineEditor, EditsAsTheTerminalWouldAndEndsWhereItWould) {
  struct Case {
    const char* keys;
    TypedEnd end;
    std::string text;
    std::size_t taken;
  } cases[] = {
      {"secret\nrest", TypedEnd::Line, "secret\n", 7},
      {"two\nlines\n\x04rest", TypedEnd::EndOfInput, "two\nlines\n", 11},
      {"\x04", TypedEnd::Line, "", 1},
      {"secx\x7fret\n", TypedEnd::Line, "secret\n", 9},
      {"caf\xc3\xa9\x7f"
       "e\n",
       TypedEnd::Line, "cafe\n", 8},                               // a whole UTF-8 character
      {"wrong\x15right\n", TypedEnd::Line, "right\n", 12},         // the line killed
      {"one two  \x17three\n", TypedEnd::Line, "one three\n", 16}, // a word and its blanks
      // As Linux erases a word: up to a character that is neither a letter, a digit nor "_".
      {"foo-bar\x17"
       "baz\n",
       TypedEnd::Line, "foo-baz\n", 12},
      {"a.b_c!\x17\n", TypedEnd::Line, "a.\n", 8},
      {"x caf\xc3\xa9\x17y\n", TypedEnd::Line, "x y\n", 10},
      {"a\x16\x7f\x16\x04\n", TypedEnd::Line, "a\x7f\x04\n", 6}, // taken literally
      {"\x7f\x15\x17x\n", TypedEnd::Line, "x\n", 5},             // nothing to erase
      // Ctrl-D within a line hands it over: no erasing back across it, and a second one ends.
      {"abc\x04\x7f\x7f\x04", TypedEnd::Line, "abc", 7},
      {"line\n\x7f\x7fmore\x04\x04", TypedEnd::EndOfInput, "line\nmore", 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.keys)));
    const Typed typed = type(c.keys, c.end);
    EXPECT_EQ(typed.text, c.text);
    EXPECT_EQ(typed.taken, c.taken);
  }
}

TEST(LineEditor, ErasesBytesWithoutUtf8AndIgnoresDisabledCharacters) {
  EXPECT_EQ(type("caf\xc3\xa9\x7f\n", TypedEnd::Line, false).text, "caf\xc3\n");
  // A disabled character is _POSIX_VDISABLE (0): a typed NUL is text, not an end of line.
  EXPECT_EQ(type(std::string("a\0b\n", 4), TypedEnd::Line).text, std::string("a\0b\n", 4));
}

} // namespace
} // namespace lumivane::cli
