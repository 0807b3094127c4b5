#include "cli/value_format.hpp"
#include "formats/json_read.hpp"

#include <gtest/gtest.h>

namespace lumivane::cli {
namespace {

TEST(FormatNumber, ShortestFormWithExponentOutsideTheUsualRange) {
  struct Case {
    double value;
    std::string text;
  } cases[] = {
      {3, "3"},
      {0, "0"},
      {-0.0, "-0"},
      {0.25, "0.25"},
      {123456, "123456"},
      {1e6, "1e+06"},
      {1234567, "1.234567e+06"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1.5e-7, "1.5e-07"},
      {-2.5, "-2.5"},
      {1e100, "1e+100"},
      {0.1 + 0.2, "0.30000000000000004"},
      {9007199254740993.0, "9.007199254740992e+15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatNumber(c.value), c.text);
  }
}

// Values as a status reply holds them: read by ReadJsonMap, so every number is a double.
TEST(FormatValue, PrintsPlainForms) {
  struct Case {
    std::string json;
    std::string text;
  } cases[] = {
      {R"("opened")", "opened"},
      {R"("")", ""},
      {"true", "true"},
      {"null", "<nil>"},
      {"3", "3"},
      {"-0", "-0"}, // a double keeps the sign of zero
      {"-0.0", "-0"},
      {"-0e0", "-0"},
      {"[1, \"a\", null, [true]]", "[1 a <nil> [true]]"},
      {R"({"b": 2, "a": {"z": null}, "B": []})", "map[B:[] a:map[z:<nil>] b:2]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto reply = ReadJsonMap(R"({"v":)" + c.json + "}");
    ASSERT_TRUE(reply) << reply.error().message();
    EXPECT_EQ(FormatValue(reply->at("v")), c.text);
  }
}

// A reply of the largest size read can nest this deep; printing it once overflowed the stack.
TEST(FormatValue, PrintsValuesNestedAsDeepAsAReplyAllows) {
  constexpr std::size_t kDepth = 400000;
  const std::string arrays = std::string(kDepth, '[') + std::string(kDepth, ']');
  std::string maps;
  for (std::size_t i = 0; i < kDepth / 8; ++i) {
    maps += R"({"k":)";
  }
  maps += "1" + std::string(kDepth / 8, '}');
  const auto map = ReadJsonMap(R"({"arrays":)" + arrays + R"(,"maps":)" + maps + "}");
  ASSERT_TRUE(map) << map.error().message();
  EXPECT_EQ(FormatValue(map->at("arrays")), arrays);
  std::string mapsText;
  for (std::size_t i = 0; i < kDepth / 8; ++i) {
    mapsText += "map[k:";
  }
  EXPECT_EQ(FormatValue(map->at("maps")), mapsText + "1" + std::string(kDepth / 8, ']'));
}

} // namespace
} // namespace lumivane::cli
