#include "cli/path_name.hpp"

#include <gtest/gtest.h>

namespace lumivane::cli {
namespace {

TEST(LastComponent, TakesTheTextAfterTheLastSeparator) {
  struct Case {
    std::string path, name;
  } cases[] = {
      {"notes.txt", "notes.txt"},
      {"/tmp/a/notes.txt", "notes.txt"},
      {"C:\\Users\\me\\report.pdf", "report.pdf"},
      {"mixed/dir\\file", "file"},
      {"dir/", "dir"}, // trailing separators go first
      {"dir\\//", "dir"},
      {"C:file.txt", "file.txt"}, // drive prefix without a separator
      {"C:", ""},
      {"C:\\", ""},
      {"///", ""},
      {"", ""},
      {"../..", ".."},
      {"a/.", "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(LastComponent(c.path), c.name);
  }
}

TEST(Extension, IsTheLastDotUnlessASeparatorFollows) {
  struct Case {
    std::string path, ext;
  } cases[] = {
      {"a.tar.gz", ".gz"}, {"photo.JPG", ".JPG"},  {"README", ""},     {"dir.d/file", ""},
      {"dir.d\\file", ""}, {".bashrc", ".bashrc"}, {"trailing.", "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Extension(c.path), c.ext);
  }
}

// Linux's NAME_MAX, as most file systems give it.
constexpr std::size_t kLinuxNameMax = 255;

// The sender picks the name, and the name is shown on the terminal and created on disk: it
// must not hide, reorder or disguise itself, look like an option, or leave the folder.
TEST(SafeFileName, KeepsOnlyAHarmlessLastComponent) {
  struct Case {
    std::string sent, name;
  } cases[] = {
      {"report.pdf", "report.pdf"},
      {"Grüße 日本 📄.txt", "Grüße 日本 📄.txt"}, // letters, symbols and spaces of any script
      {"../../etc/passwd", "passwd"},
      {"C:\\Users\\me\\key.pem", "key.pem"},
      {"bad\nname\x1b[31m.txt", "bad_name_[31m.txt"},
      {"del\x7f", "del_"},
      {"csi\u009b31m\u0085.txt", "csi_31m_.txt"},       // C1 controls act as escapes
      {"invoice\u202Etxt.exe", "invoice_txt.exe"},      // shows as "invoiceexe.txt"
      {"\u2066a\u2069\u200Eb\u061C", "_a__b_"},         // isolates and direction marks
      {"pass\u200Bwd\u200D\u2060\uFEFF", "pass_wd___"}, // zero-width characters
      {"soft\u00ADhyphen\U000E0041", "soft_hyphen_"},   // other format characters: tags too
      // Neighbours across the boundaries: a not sign before the soft hyphen, Arabic punctuation
      // around the letter mark, the object replacement character after the last format
      // character of the Specials block, the unassigned code point after the last tag.
      {"\u00AC\u00AD\u061B\u061C\u061D", "\u00AC_\u061B_\u061D"},
      {"\uFFFB\uFFFC\U000E007F\U000E0080", "_\uFFFC_\U000E0080"},
      {"\u009F\u00A0\u00A1", "_\u00A0\u00A1"},
      // Bytes of no character stay as they are; a control after a truncated sequence is found.
      {"a\xed\xa0\x80\xc2.txt", "a\xed\xa0\x80\xc2.txt"},
      {"\xe2\xc2\x85\xf0\xe2\x80\xae", "\xe2_\xf0_"},
      {"-rf", "_-rf"}, // never an option
      {"--help", "_--help"},
      {"-", "_-"},
      {".bashrc", "_.bashrc"}, // never hidden
      {"dir/.ssh", "_.ssh"},
      {"...", "_..."},
      {"\u202E.txt", "_.txt"}, // replaced first, so not hidden
      {"..", "lumivane-file"},
      {"dir/..", "lumivane-file"},
      {"x/.", "lumivane-file"},
      {"//", "lumivane-file"},
      {"C:", "lumivane-file"},
      {"", "lumivane-file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    EXPECT_EQ(SafeFileName(c.sent, kLinuxNameMax), c.name);
  }
}

// A name must show as something: blanks alone, fillers and invisible marks could pass for no
// name at all or for another one, and a line separator breaks the "saved NAME" line.
TEST(SafeFileName, IsNeverBlankOrInvisible) {
  struct Case {
    std::string sent, name;
  } cases[] = {
      {"   ", "lumivane-file"},
      {"\u00A0\u3000 \u2003", "lumivane-file"}, // blanks of other widths
      {"dir/  ", "lumivane-file"},
      {" a b ", " a b "},                   // blanks around something visible stay
      {"a\u034Fb", "a_b"},                  // combining grapheme joiner
      {"\u115F\u1160\u3164\uFFA0", "____"}, // Hangul fillers
      {"\u3164.txt", "_.txt"},
      {"x\uFE00\uFE0F\U000E0100\U000E01EF", "x____"}, // variation selectors
      {"\u180B\u17B4", "__"},                         // Mongolian and Khmer invisible marks
      {"line\u2028para\u2029", "line_para_"},         // line and paragraph separators
      // Their neighbours show and stay.
      {"\u034E\u0350\u115E\u1161\u3163\u3165\uFDFF\uFE10\uFF9F\uFFA1",
       "\u034E\u0350\u115E\u1161\u3163\u3165\uFDFF\uFE10\uFF9F\uFFA1"},
      {"\u2027\u202A\u2030", "\u2027_\u2030"},
      {"+!rm -rf ~", "_+!rm -rf ~"}, // vim runs "+!cmd" as a command
      {"+", "_+"},
      {"\u200B+x", "_+x"}, // replaced first, so no second underscore
      {"a+b", "a+b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    EXPECT_EQ(SafeFileName(c.sent, kLinuxNameMax), c.name);
  }
}

// A name the file system cannot take would fail only after the view is spent; the cut leaves
// room for the "-N" that saving adds when the name is taken.
TEST(SafeFileName, CutsALongNameAtACharacterKeepingItsExtension) {
  constexpr std::size_t kMax = 20; // leaves 14 bytes for the name itself
  struct Case {
    std::string sent, name;
  } cases[] = {
      {"abcdefghijklmn", "abcdefghijklmn"},       // exactly the room
      {"abcdefghijklmno", "abcdefghijklmn"},      // one over
      {"abcdefghijklmnop.txt", "abcdefghij.txt"}, // the extension stays
      // An extension of any length stays whole while some of the name before it survives;
      // else the name is cut as a whole.
      {"a.tar.gzzzzzzzzz", "a.t.gzzzzzzzzz"},
      {"ab.cdefghijklmn", "a.cdefghijklmn"},
      {"a.bcdefghijklmn", "a.bcdefghijklm"},
      {"\u00e9.cdefghijklmn", "\u00e9.cdefghijklm"}, // the first character takes two bytes
      {"éééééééé.txt", "ééééé.txt"},                 // never half a character
      {"abcdefgh📄📄.txt", "abcdefgh.txt"},
      {"-abcdefghijklmnop", "_-abcdefghijkl"},                         // the underscore counts
      {"\u202E\u202E\u202E\u202E\u202Eabcdefghijk", "_____abcdefghi"}, // counted once replaced
      {"\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8\xf7\xf6\xf5\xf4\xf3\xf2\xf1",
       "\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8\xf7\xf6\xf5\xf4\xf3\xf2"}, // bytes of no character
      {std::string(20, ' ') + "a", "lumivane-file"},                // the cut leaves blanks alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    EXPECT_EQ(SafeFileName(c.sent, kMax), c.name);
  }

  constexpr std::size_t kRoom = kLinuxNameMax - kNumberSuffixRoom;
  const std::string cut = SafeFileName(std::string(296, 'n') + ".pdf", kLinuxNameMax);
  EXPECT_EQ(cut, std::string(kRoom - 4, 'n') + ".pdf");
  const std::string longExtension = "." + std::string(200, 'x');
  EXPECT_EQ(SafeFileName(std::string(100, 'n') + longExtension, kLinuxNameMax),
            std::string(kRoom - longExtension.size(), 'n') + longExtension);
}

} // namespace
} // namespace lumivane::cli
