/*
 * Pins down the string format that PackText and PackFile write and Unpack reads. A header is a
 * zero byte, "lumivane:", a format name and a second zero byte, with the content after it. Unpack
 * reports the name as the kind and the rest as text, or a File when the name is "file" and the
 * rest is a usable JSON record. A header that does not match exactly is no error: the whole input
 * comes back as plain text.
 */
#include "envelope/content.hpp"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

using namespace std::string_literals;

// The s suffix is needed because the text starts with a zero byte: built from a plain literal, the
// string would end there and be empty. In such literals a digit from 0 to 7 right after \0 would
// be read as part of the escape.
const std::string kFileHeader = "\0lumivane:file\0"s;

TEST(PackText, WritesTheHeaderOnlyForAFormat) {
  // An empty format and "plaintext" both mean no header, and Unpack reports "plaintext" for text
  // without one.
  EXPECT_EQ(PackText("", "hi"), "hi");
  EXPECT_EQ(PackText("plaintext", "hi"), "hi");
  EXPECT_EQ(PackText("go", "hi"), "\0lumivane:go\0hi"s);
  EXPECT_EQ(PackText("Go 1", ""), "\0lumivane:Go 1\0"s); // written exactly as given
}

TEST(PackFile, WritesTheRecordInFieldOrder) {
  // The comparison is exact, so field order, the absence of spaces and the escapes for the angle
  // brackets all count. The data is padded base64: the three bytes 68 69 0a of "hi\n" become
  // "aGkK".
  EXPECT_EQ(PackFile("a \"b\" <c>.txt", "text/plain", "hi\n"),
            kFileHeader + R"({"name":"a \"b\" \u003cc\u003e.txt","type":"text/plain",)"
                          R"("data":"aGkK"})");
  // One zero byte, 8 letters, a colon, the 4 letters of "file" and the closing zero byte make 15.
  EXPECT_EQ(kFileHeader.size(), 15u);
}

TEST(Unpack, TellsTheKindsApart) {
  struct Case {
    std::string label;
    std::string plaintext;
    std::string text, kind;
  } cases[] = {
      {"empty", "", "", "plaintext"},
      {"plain", "hello\0world"s, "hello\0world"s, "plaintext"},
      {"formatted", PackText("markdown", "# hi"), "# hi", "markdown"},
      {"header with nothing after it", "\0lumivane:go\0"s, "", "go"},
      {"plain text that looks formatted", "\0lumivane:abc\0\0lumivane:x\0"s, "\0lumivane:x\0"s,
       "abc"},
      // Headers that do not match come back whole as plain text.
      {"capital in the format", PackText("Go", "x"), "\0lumivane:Go\0x"s, "plaintext"},
      {"digit in the format", PackText("c99", "x"), "\0lumivane:c99\0x"s, "plaintext"},
      {"sign in the format", PackText("c++", "x"), "\0lumivane:c++\0x"s, "plaintext"},
      {"empty format name", "\0lumivane:\0x"s, "\0lumivane:\0x"s, "plaintext"},
      {"no closing zero", "\0lumivane:go"s, "\0lumivane:go"s, "plaintext"},
      {"not at the start", " \0lumivane:go\0x"s, " \0lumivane:go\0x"s, "plaintext"},
      {"the letter before a", "\0lumivane:g`\0x"s, "\0lumivane:g`\0x"s, "plaintext"},
      {"the letter after z", "\0lumivane:g{\0x"s, "\0lumivane:g{\0x"s, "plaintext"},
      {"a letter beyond ASCII", "\0lumivane:g\u00e9\0x"s, "\0lumivane:g\u00e9\0x"s, "plaintext"},
      {"a space before the zero", "\0lumivane:go \0x"s, "\0lumivane:go \0x"s, "plaintext"},
      {"another byte for the first zero", "\x01lumivane:go\0x"s, "\x01lumivane:go\0x"s,
       "plaintext"},
      {"another byte for the last zero", "\0lumivane:go\x01x"s, "\0lumivane:go\x01x"s, "plaintext"},
      {"capital in the magic", "\0Lumivane:go\0x"s, "\0Lumivane:go\0x"s, "plaintext"},
      {"magic cut short", "\0lumivane\0x"s, "\0lumivane\0x"s, "plaintext"},
      {"zero byte alone", "\0"s, "\0"s, "plaintext"},
      {"all 26 letters", "\0lumivane:abcdefghijklmnopqrstuvwxyz\0x"s, "x",
       "abcdefghijklmnopqrstuvwxyz"},
      // A file header whose rest is not a usable record: the rest as text of the kind "file".
      {"file, not JSON", kFileHeader + "not json", "not json", "file"},
      {"file, text after the record", kFileHeader + R"({"name":"a"} x)", R"({"name":"a"} x)",
       "file"},
      {"file, zero byte after the record", kFileHeader + R"({"name":"a"})" + "\0x"s,
       R"({"name":"a"})" + "\0x"s, "file"},
      {"file, empty name", kFileHeader + R"({"name":"","data":"aGk="})",
       R"({"name":"","data":"aGk="})", "file"},
      {"file, no name", kFileHeader + R"({"type":"t"})", R"({"type":"t"})", "file"},
      {"file, name not text", kFileHeader + R"({"name":5})", R"({"name":5})", "file"},
      {"file, null", kFileHeader + "null", "null", "file"},
      {"file, array", kFileHeader + R"([{"name":"a"}])", R"([{"name":"a"}])", "file"},
      {"file header alone", kFileHeader, "", "file"},
      {"text packed as file", PackText("file", "plain words"), "plain words", "file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Unpacked out = Unpack(c.plaintext);
    EXPECT_EQ(out.text, c.text);
    EXPECT_EQ(out.kind, c.kind);
    // No case here yields a record, not even those of kind "file". Callers therefore have to test
    // `file` itself and can't rely on the kind.
    EXPECT_FALSE(out.file);
  }
}

TEST(Unpack, ReadsFileRecords) {
  struct Case {
    std::string label;
    std::string plaintext;
    // The Data wanted is still base64 text, as in "aGk=" for "hi". Unpack does not decode it,
    // which is why the lone "x" in the second case is accepted. Fields absent from the record come
    // back empty.
    File want;
  } cases[] = {
      {"packed file", PackFile("a.txt", "text/plain", "hi"), {"a.txt", "text/plain", "aGk="}},
      {"white space, letter case, unknown keys",
       kFileHeader + " \n{\"NAME\":\"n\",\"Type\":\"t\",\"data\":\"x\",\"size\":[1]}\r\n",
       {"n", "t", "x"}},
      {"name only", kFileHeader + R"({"name":"n"})", {"n", "", ""}},
      {"text packed as file that reads as one", PackText("file", R"({"name":"n"})"), {"n", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Unpacked out = Unpack(c.plaintext);
    // Once a record has been read, text is empty; the content is reached through `file` alone.
    EXPECT_EQ(out.text, "");
    EXPECT_EQ(out.kind, "file");
    ASSERT_TRUE(out.file);
    EXPECT_EQ(out.file->Name, c.want.Name);
    EXPECT_EQ(out.file->Type, c.want.Type);
    EXPECT_EQ(out.file->Data, c.want.Data);
  }
}

TEST(File, BytesDecodesTheDataOnlyWhenAsked) {
  // A zero byte and a byte above 127 show that the content passes through JSON and base64 as raw
  // bytes, not as text.
  const std::string data = "\0\x01\xff"s;
  const Unpacked packed = Unpack(PackFile("b.bin", "application/octet-stream", data));
  ASSERT_TRUE(packed.file);
  EXPECT_EQ(packed.file->Bytes().value(), data);

  // The space and "!" are outside the base64 alphabet, so the error appears at Bytes() and not at
  // Unpack.
  const Unpacked bad = Unpack(kFileHeader + R"({"name":"b.bin","data":"not std64!"})");
  ASSERT_TRUE(bad.file) << "bad data must still unpack as a file";
  EXPECT_FALSE(bad.file->Bytes());
}

TEST(Unpack, HostileHeadersOfOneMebibyte) {
  const std::size_t size = 1 << 20;
  std::string open = "\0lumivane:"s;
  // Fills the name with letters that are all allowed, so nothing but the missing zero byte at the
  // end keeps this from being a header.
  for (std::size_t i = 0; open.size() < size; ++i) {
    open += static_cast<char>('a' + i % 26);
  }
  const Unpacked unclosed = Unpack(open);
  EXPECT_EQ(unclosed.kind, "plaintext");
  EXPECT_EQ(unclosed.text, open);

  const Unpacked closed = Unpack(open + '\0');
  // The opening takes 10 bytes: a zero byte, 8 letters and a colon. The remaining 1,048,566
  // letters are the kind, which shows that a name has no length limit below that.
  EXPECT_EQ(closed.kind, open.substr(10));
  EXPECT_EQ(closed.text, "");

  // In each copy of the opening the next zero byte follows the colon directly, so the first name
  // is empty and the text comes back whole.
  std::string repeated;
  while (repeated.size() < size) {
    repeated += "\0lumivane:"s;
  }
  EXPECT_EQ(Unpack(repeated).text, repeated);
}

} // namespace
} // namespace lumivane
