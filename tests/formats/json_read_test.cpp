/*
 * Pins down how JSON text turns into C++ values, and the exact message when it does not. The typed
 * tests go through readReply and readChallenge, whose callbacks ask a JsonFields for each key by
 * name and write through references into a struct, while the outcome comes back as a Status.
 * ParseJson and ReadJsonMap are called directly and return either the value or an error. Messages
 * are compared whole, so a change of wording in the reader has to be repeated in these tables.
 */
#include "formats/json_read.hpp"
#include "formats/rfc3339.hpp"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

using namespace std::chrono;
using namespace std::string_literals;

TEST(ParseJson, TakesOneValueWithWhiteSpaceAround) {
  auto value = ParseJson(" \t\r\n{\"a\":[1,2]} \n");
  ASSERT_TRUE(value) << value.error().message();
  EXPECT_EQ(value->dump(), R"({"a":[1,2]})");
}

// Offsets count bytes from zero over the whole text, skipped white space included: in "{} x" the
// blank is byte 2, so the stray "x" is reported at 3. "01" reads as the complete value 0 with text
// after it, hence offset 1. A number out of range is reported without an offset.
TEST(ParseJson, ReportsWhatIsWrong) {
  struct Case {
    std::string text, message;
  } cases[] = {
      {"", "json: unexpected end of input"},
      {"  ", "json: unexpected end of input"},
      {"{\"a\":", "json: unexpected end of input"},
      {"{} x", "json: unexpected text after the JSON value at offset 3"},
      {"{}{}", "json: unexpected text after the JSON value at offset 2"},
      {"01", "json: unexpected text after the JSON value at offset 1"},
      // A zero byte is neither white space nor the end of the text.
      {"{}\0x"s, "json: unexpected text after the JSON value at offset 2"},
      {"{} \n\0"s, "json: unexpected text after the JSON value at offset 4"},
      {"{\"a\":\0}"s, "json: syntax error at offset 5"},
      {"\0"s, "json: syntax error at offset 0"},
      {"[1,x]", "json: syntax error at offset 3"},
      {"{'a':1}", "json: syntax error at offset 1"},
      {"\"\xff\"", "json: syntax error at offset 1"},       // invalid UTF-8 in a string
      {"\xef\xbb\xbf{}", "json: syntax error at offset 0"}, // a byte order mark is not white space
      {"[1e400]", "json: number out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto value = ParseJson(c.text);
    // The assertion has to stop the test here, because error() may only be called on a result that
    // holds no value.
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().message(), c.message);
  }
}

// A record in the shape of a read reply, for the field readers.
struct Reply {
  // No reply in these tests spells out any of these starting values, so a field left alone can be
  // told from one read as empty or zero.
  std::string ciphertext = "unset";
  std::int64_t viewsLeft = -1;
  sys_seconds expiresAt = kZeroTime;
};

// Fields are written straight into the caller's reply as they are read, so a failed Status can
// leave it partly filled.
Status readReply(std::string_view json, Reply& reply) {
  return ReadJsonObject(json, [&](JsonFields& f) {
    f.Text("ciphertext", reply.ciphertext);
    f.Int("views_left", reply.viewsLeft);
    f.Time("expires_at", reply.expiresAt);
  });
}

// The form of the literal decides, not its value: 12.0 and 1e3 are whole numbers but are refused.
// Beyond the limits the read fails instead of wrapping; 18446744073709551616 is 2^64 and would
// otherwise turn into 0.
TEST(JsonFields, IntegerFieldsTakeOnlyIntegerLiteralsWithinInt64) {
  struct Case {
    std::string literal;
    bool ok;
    // Compared only when ok is true; the zeros in the refused cases are fillers.
    std::int64_t want;
  } cases[] = {
      {"12", true, 12},
      {"-0", true, 0},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"null", true, -1}, // leaves the field as it was
      {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
      {"18446744073709551616", false, 0},
      {"12.0", false, 0},
      {"12.5", false, 0},
      {"1e3", false, 0},
      {"\"12\"", false, 0},
      {"true", false, 0},
      {"[12]", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.literal);
    Reply reply;
    const Status read = readReply("{\"views_left\":" + c.literal + "}", reply);
    ASSERT_EQ(read.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(reply.viewsLeft, c.want);
    }
  }
}

// Numbers are shown as parsed, not as written, so 1e3 appears as 1000.0. A bad time carries the
// time parser's own message after the field name, and a top-level value of the wrong kind names no
// field because none was looked up.
TEST(JsonFields, MismatchesAreOneLineNamingTheField) {
  struct Case {
    std::string json, message;
  } cases[] = {
      {R"({"views_left":12.5})", "json: cannot read number 12.5 into integer field views_left"},
      {R"({"views_left":1e3})", "json: cannot read number 1000.0 into integer field views_left"},
      {R"({"views_left":9223372036854775808})",
       "json: cannot read number 9223372036854775808 into integer field views_left"},
      {R"({"views_left":"12"})", "json: cannot read string into integer field views_left"},
      {R"({"ciphertext":5})", "json: cannot read number 5 into text field ciphertext"},
      {R"({"ciphertext":false})", "json: cannot read boolean into text field ciphertext"},
      {R"({"ciphertext":{}})", "json: cannot read object into text field ciphertext"},
      {R"({"expires_at":1})", "json: cannot read number 1 into time field expires_at"},
      {R"({"expires_at":""})",
       "json: time field expires_at: bad RFC 3339 time: want YYYY-MM-DDThh:mm:ss[.fraction] "
       "and Z or a +hh:mm offset"},
      {R"({"expires_at":"2026-02-30T00:00:00Z"})",
       "json: time field expires_at: bad RFC 3339 time: day out of range"},
      {"[]", "json: cannot read array into object"},
      {"\"x\"", "json: cannot read string into object"},
      {"{", "json: unexpected end of input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    Reply reply;
    const Status read = readReply(c.json, reply);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message(), c.message);
  }
}

// Folding covers letter case only, so "views-left" does not match. Without an exact key the
// smallest in byte order wins, wherever it stands: "VIEWS_LEFT" beats "Views_Left" because "I"
// (0x49) sorts before "i" (0x69), giving 2 and not 4.
TEST(JsonFields, MatchesKeysLenientlyAndLeavesMissingFieldsAlone) {
  struct Case {
    std::string json;
    std::string ciphertext;
    std::int64_t viewsLeft;
  } cases[] = {
      {R"({"ciphertext":"a","views_left":2})", "a", 2},
      {R"({"CipherText":"a","VIEWS_LEFT":2})", "a", 2},                  // letter case folded
      {R"({"VIEWS_LEFT":2,"views_left":3,"Views_Left":4})", "unset", 3}, // exact match first
      {R"({"Views_Left":4,"VIEWS_LEFT":2})", "unset", 2},  // else the first in byte order
      {R"({"ciphertext":"a","ciphertext":"b"})", "b", -1}, // duplicate keys: the last wins
      {R"({"views-left":2,"viewsleft":3,"other":[{}]})", "unset", -1}, // unknown keys ignored
      {R"({"ciphertext":null,"views_left":null,"expires_at":null})", "unset", -1},
      {"{}", "unset", -1},
      {"null", "unset", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    Reply reply;
    const Status read = readReply(c.json, reply);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(reply.ciphertext, c.ciphertext);
    EXPECT_EQ(reply.viewsLeft, c.viewsLeft);
    // No case holds a time, and null counts as absent, so this field must keep its starting value
    // throughout.
    EXPECT_EQ(reply.expiresAt, kZeroTime);
  }
}

TEST(JsonFields, ReadsTimes) {
  Reply reply;
  ASSERT_TRUE(readReply(R"({"Expires_At":"2026-12-22T11:00:00.75+01:00"})", reply));
  // 11:00 at +01:00 is 10:00 UTC, and the .75 is dropped because the field holds whole seconds.
  EXPECT_EQ(reply.expiresAt, sys_days{2026y / December / 22} + 10h);
}

// Both views_left and expires_at mismatch, but only the former is reported. The ciphertext stays
// set although the read failed, so callers must check the Status before using the struct.
TEST(JsonFields, KeepsTheFirstErrorButReadsTheOtherFields) {
  Reply reply;
  const Status read = readReply(R"({"ciphertext":"a","views_left":1.5,"expires_at":7})", reply);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), "json: cannot read number 1.5 into integer field views_left");
  EXPECT_EQ(reply.ciphertext, "a");
}

struct Challenge {
  std::string challenge;
  std::int64_t bits = 0;
};

// The inner callback gets a JsonFields of its own for the nested object, and its errors carry the
// path, as in "pow.bits".
Status readChallenge(std::string_view json, Challenge& out) {
  return ReadJsonObject(json, [&](JsonFields& f) {
    f.Object("pow", [&](JsonFields& pow) {
      pow.Text("challenge", out.challenge);
      pow.Int("bits", out.bits);
    });
  });
}

TEST(JsonFields, ReadsNestedObjects) {
  struct Case {
    std::string json;
    std::string message; // empty when reading succeeds
    std::string challenge;
    std::int64_t bits;
  } cases[] = {
      {R"({"pow":{"challenge":"c","bits":12},"error":"x"})", "", "c", 12},
      {R"({"PoW":{"Challenge":"c","BITS":-3}})", "", "c", -3},
      {R"({"pow":null})", "", "", 0},
      {R"({"other":{}})", "", "", 0},
      {R"({"pow":[]})", "json: cannot read array into object field pow", "", 0},
      {R"({"pow":"c"})", "json: cannot read string into object field pow", "", 0},
      // The challenge is read, but the reply still fails as a whole.
      {R"({"pow":{"challenge":"c","bits":12.0}})",
       "json: cannot read number 12.0 into integer field pow.bits", "c", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    Challenge out;
    const Status read = readChallenge(c.json, out);
    // One comparison serves both outcomes, since error() is evaluated only when the read failed.
    // The fields below are checked after failures too: 12.0 is refused, so bits stays 0.
    EXPECT_EQ(read ? "" : read.error().message(), c.message);
    EXPECT_EQ(out.challenge, c.challenge);
    EXPECT_EQ(out.bits, c.bits);
  }
}

// Unlike the field readers, the map does not fold keys, so "Key" and "key" are two entries.
// Integers become doubles at every depth, which is why 1 dumps as 1.0. The value of "big" is 2^64
// - 1, which a double cannot hold; it rounds to 2^64, as does the literal it is compared with.
TEST(ReadJsonMap, KeepsKeysExactlyAndNumbersAsDoubles) {
  auto map = ReadJsonMap(R"({"state":"active","views_left":3,"Key":1,"key":2,"n":{"m":[1,-2,0.5]},)"
                         R"("big":18446744073709551615,"none":null})");
  ASSERT_TRUE(map) << map.error().message();
  EXPECT_EQ(map->size(), 7u);
  EXPECT_EQ(map->at("state"), "active");
  EXPECT_TRUE(map->at("views_left").is_number_float());
  EXPECT_EQ(map->at("views_left").get<double>(), 3.0);
  EXPECT_EQ(map->at("Key").get<double>(), 1.0);
  EXPECT_EQ(map->at("key").get<double>(), 2.0);
  EXPECT_TRUE(map->at("n").at("m").at(1).is_number_float());
  EXPECT_EQ(map->at("n").dump(), R"({"m":[1.0,-2.0,0.5]})");
  EXPECT_EQ(map->at("big").get<double>(), 18446744073709551615.0);
  EXPECT_TRUE(map->at("none").is_null());
  EXPECT_FALSE(map->contains("KEY"));
}

// About as deep as a reply of 1 MiB can nest: parsing, converting and freeing must not recurse.
TEST(ReadJsonMap, DeeplyNestedValuesDoNotExhaustTheStack) {
  // One opening and one closing bracket per level make 1,000,000 bytes, just under 1 MiB. Freeing
  // is exercised when the map goes out of scope at the end of the test.
  const std::size_t depth = 500000;
  auto map = ReadJsonMap("{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}");
  ASSERT_TRUE(map);
  EXPECT_TRUE(map->at("a").is_array());
}

// A null reads as an empty map, not as an error. The 3 is reported as 3.0 because it has already
// become a double when its kind is refused.
TEST(ReadJsonMap, TakesOnlyObjectsOrNull) {
  auto empty = ReadJsonMap(" null ");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  struct Case {
    std::string json, message;
  } cases[] = {
      {"[]", "json: cannot read array into map"},
      {"3", "json: cannot read number 3.0 into map"},
      {"{} []", "json: unexpected text after the JSON value at offset 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto map = ReadJsonMap(c.json);
    ASSERT_FALSE(map);
    EXPECT_EQ(map.error().message(), c.message);
  }
}

} // namespace
} // namespace lumivane
