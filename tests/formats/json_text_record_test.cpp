#include "formats/json_read.hpp"
#include "formats/json_text_record.hpp"
#include "formats/secret_string.hpp"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

using namespace std::string_literals;

struct Record {
  std::string name, type;
  SecretString data;
  bool operator==(const Record&) const = default;
};

std::optional<Record> readTextRecord(std::string_view text) {
  Record r;
  const TextField fields[] = {{"name", &r.name}, {"type", &r.type}, {"data", &r.data}};
  if (!ReadTextRecord(text, fields)) {
    EXPECT_EQ(r, Record{}) << "fields set by a failed read";
    return std::nullopt;
  }
  return r;
}

// The general reader, which the text record reader must agree with.
std::optional<Record> readWithJsonFields(std::string_view text) {
  Record r;
  const Status read = ReadJsonObject(text, [&](JsonFields& fields) {
    fields.Text("name", r.name);
    fields.Text("type", r.type);
    fields.Text("data", r.data);
  });
  return read ? std::optional(r) : std::nullopt;
}

std::string nested(std::size_t depth) {
  return R"({"deep":)" + std::string(depth, '[') + std::string(depth, ']') + R"(,"name":"a"})";
}

TEST(ReadTextRecord, AgreesWithTheGeneralReader) {
  struct Case {
    std::string json;
    bool valid; // whether it reads as a record at all
  } cases[] = {
      {R"({"name":"a.txt","type":"text/plain","data":"aGk="})", true},
      {" \t\r\n{ \"name\" : \"a\" , \"data\" :\"\" } \n", true},
      {"{}", true},
      {"null", true}, // nothing read
      {" null ", true},
      {R"({"NAME":"folded","tYpE":"t"})", true},
      {R"({"Name":"b","name":"a"})", true}, // the exact key wins wherever it stands
      {R"({"name":"a","Name":"b"})", true},
      {R"({"Name":"y","NAME":"x"})", true}, // else the least folded key in byte order
      {R"({"NAME":"x","Name":"y","nAme":"z"})", true},
      {R"({"name":"a","name":"b"})", true}, // a repeated key: its last value
      {R"({"NAME":"a","NAME":"b","Name":"c"})", true},
      {R"({"name":1,"name":"a"})", true},    // a value replaced is not looked at
      {R"({"name":"a","NAME":1})", true},    // nor one that is not chosen
      {R"({"name":"a","name":null})", true}, // null leaves the field empty
      {R"({"x":{"y":[1,2,{"z":null}],"w":[],"v":{}},"name":"a","u":[true,false,"s"]})", true},
      {R"({"name":"\u00e9\ud83d\udcc4\n\"\\\/\b\f\r\t\u0000 \u20AC"})", true},
      {R"({"n\u0061me":"escaped key"})", true},
      {R"({"n":-0.5e+10,"m":0,"k":1E-400,"j":-0,"i":12345678901234567890123,"name":"a"})", true},
      {"{\"name\":\"é日📄\"}", true},
      {nested(100000), true}, // no recursion
      // Not valid JSON.
      {"", false},
      {"   ", false},
      {"{", false},
      {R"({"name":"a"} x)", false},
      {R"({"name":"a"}{"name":"b"})", false},
      {"null x", false},
      {"\xef\xbb\xbf{}", false}, // a byte order mark is no white space
      {"\v{}", false},           // nor is a vertical tab
      {R"({"name":"a",})", false},
      {R"({"name" "a"})", false},
      {R"({name:"a"})", false},
      {R"({'name':'a'})", false},
      {R"({"a":1,,"b":2})", false},
      {R"({"a":[1 2]})", false},
      {R"({"a":[1,]})", false},
      {R"({"a":[,1]})", false},
      {R"({"a":{"b"}})", false},
      {R"({"a":{"b":}})", false},
      {R"({"name":"abc)", false},
      {"{\"name\":\"a\x01\"}", false},            // a raw control character
      {"{\"name\":\"a\x7f\",\"ok\":1}", true},    // DEL is not one
      {"{\"name\":\"\x80\"}", false},             // a stray continuation byte
      {"{\"name\":\"\xc0\xaf\"}", false},         // an overlong form
      {"{\"name\":\"\xed\xa0\x80\"}", false},     // an encoded surrogate
      {"{\"name\":\"\xf4\x90\x80\x80\"}", false}, // beyond U+10FFFF
      {"{\"name\":\"\xe2\x82\"}", false},         // cut short
      {R"({"name":"\ud800"})", false},            // a lone high surrogate
      {R"({"name":"\udc00"})", false},            // a lone low one
      {R"({"name":"\ud800\u0041"})", false},
      {R"({"name":"\x"})", false},
      {R"({"name":"\u12"})", false},
      {R"({"name":"\u12G4"})", false},
      {R"({"x":"\q","name":"a"})", false}, // checked in unknown keys too
      {R"({"n":01})", false},
      {R"({"n":1.})", false},
      {R"({"n":.5})", false},
      {R"({"n":-})", false},
      {R"({"n":+1})", false},
      {R"({"n":1e})", false},
      {R"({"n":1e400})", false}, // beyond a double
      {R"({"n":-1e400})", false},
      {"{\"n\":1" + std::string(400, '0') + "}", false},
      {R"({"n":0x10})", false},
      {R"({"n":NaN})", false},
      {R"({"n":tru})", false},
      {R"({"name":nul})", false},
      {R"({"n":True})", false},
      // Valid JSON, but no record of text fields.
      {R"({"name":5})", false},
      {R"({"name":true})", false},
      {R"({"name":{}})", false},
      {R"({"NAME":[]})", false},
      {R"({"data":"a","DATA":1,"Data":2})", true}, // the exact one is chosen
      {R"({"DATA":1,"Data":"a"})", false},         // "DATA" is the least
      {R"("name")", false},
      {"[]", false},
      {"5", false},
      {"true", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json.substr(0, 80));
    const auto reference = readWithJsonFields(c.json);
    ASSERT_EQ(reference.has_value(), c.valid);
    EXPECT_EQ(readTextRecord(c.json), reference);
  }
}

TEST(ReadTextRecord, TakesNothingAfterAZeroByte) {
  // Raw zero bytes are valid nowhere in JSON, and reading must not stop at one.
  const std::string texts[] = {"{\"name\":\"a\"}\0junk"s, "{\"name\":\"a\"}\0"s,
                               "{\"name\":\"a\0b\"}"s, "\0{}"s};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(readTextRecord(text), std::nullopt);
  }
}

TEST(ReadTextRecord, DecodesLongAndEscapedValuesWhole) {
  const std::string data(100000, 'A');
  SecretString value;
  const TextField fields[] = {{"data", &value}};
  ASSERT_TRUE(ReadTextRecord(R"({"data":")" + data + R"("})", fields));
  EXPECT_EQ(value, data);

  SecretString escaped;
  const TextField escapedField[] = {{"data", &escaped}};
  ASSERT_TRUE(ReadTextRecord(R"({"data":"\u0041\n\ud83d\udcc4"})", escapedField));
  EXPECT_EQ(escaped, "A\n\xf0\x9f\x93\x84");
}

} // namespace
} // namespace lumivane
