/*
 * Compares the JSON writers' output byte for byte, from single strings to request bodies and
 * records. Requests come out sorted by key, while records keep the order they were given in. The
 * last test feeds a written record back through ReadJsonObject, so writer and reader must agree on
 * the escapes.
 */
#include "formats/json_read.hpp"
#include "formats/json_write.hpp"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

using namespace std::string_literals;

std::string jsonString(std::string_view text) {
  std::string out;
  AppendJsonString(out, text);
  return out;
}

TEST(AppendJsonString, EscapesLikeTheServiceExpects) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"", R"("")"},
      {"plain / text", R"("plain / text")"},
      {"\"\\", R"("\"\\")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\0\b\f\x1f", 4), R"("\u0000\u0008\u000c\u001f")"},
      {"\x7f", "\"\x7f\""}, // DEL is not escaped
      {"<a href=x&y>", R"("\u003ca href=x\u0026y\u003e")"},
      {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""}, // a well-formed U+FFFD is copied
      // Invalid UTF-8: every bad byte becomes one \ufffd.
      {"a\xff"
       "b",
       R"("a\ufffdb")"},
      {"\xe2\x82", R"("\ufffd\ufffd")"},                     // truncated
      {"\xc0\xaf", R"("\ufffd\ufffd")"},                     // overlong "/"
      {"\xe0\x80\xaf", R"("\ufffd\ufffd\ufffd")"},           // overlong
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},           // surrogate U+D800
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"}, // above U+10FFFF
      {"\x80", R"("\ufffd")"},                               // lone continuation byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(jsonString(c.text), c.want);
  }
}

// Keys are assigned out of order on purpose; "id" must still come before "iv", and "salt" before
// "status_id".
TEST(WriteJsonRequest, WritesKeysInAscendingByteOrder) {
  JsonRequest body;
  body["ttl_seconds"] = std::int64_t{86400};
  body["max_views"] = std::int64_t{1};
  body["id"] = "AAAA";
  body["iv"] = "aXY=";
  body["ciphertext"] = "Y3Q=";
  body["status_id"] = "BBBB";
  body["salt"] = "c2FsdA==";
  EXPECT_EQ(WriteJsonRequest(body),
            R"({"ciphertext":"Y3Q=","id":"AAAA","iv":"aXY=","max_views":1,"salt":"c2FsdA==",)"
            R"("status_id":"BBBB","ttl_seconds":86400})");

  // Byte order, not letter order: "B" (0x42) < "_" < "a" < "é" (0xc3).
  const JsonRequest mixed = {{"\xc3\xa9", std::int64_t{-9223372036854775807 - 1}},
                             {"a<", "x"},
                             {"_", std::int64_t{0}},
                             {"B", ""}};
  EXPECT_EQ(WriteJsonRequest(mixed), R"({"B":"","_":0,"a\u003c":"x","é":-9223372036854775808})");
  EXPECT_EQ(WriteJsonRequest({}), "{}");
}

TEST(AppendJsonRecord, KeepsTheFieldOrderAndReadsBack) {
  // The s suffix keeps the text beyond the zero byte, where a plain literal would end.
  const std::string text = "line\nbreak \"q\" <&> \0 \xe2\x80\xa8"s;
  // Starting with a bracket shows that the record is appended and existing text is kept.
  std::string json = "[";
  AppendJsonRecord(json, {{"name", text}, {"type", "t"}, {"data", ""}});
  EXPECT_EQ(json, R"([{"name":"line\nbreak \"q\" \u003c\u0026\u003e \u0000 \u2028","type":"t",)"
                  R"("data":""})");
  // Without the bracket the rest is one complete object, which the reader requires.
  json.erase(0, 1);
  std::string name;
  ASSERT_TRUE(ReadJsonObject(json, [&](JsonFields& f) { f.Text("name", name); }));
  EXPECT_EQ(name, text);
}

} // namespace
} // namespace lumivane
