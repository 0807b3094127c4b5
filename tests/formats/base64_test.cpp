#include "formats/base64.hpp"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

// RFC 4648 section 10.
TEST(Base64, EncodesRfc4648Vectors) {
  struct Case {
    std::string plain, std64, url64;
  } cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg"},
      {"fooba", "Zm9vYmE=", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {"\xfb\xff\xbf", "+/+/", "-_-_"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.std64);
    EXPECT_EQ(EncodeStd64(c.plain), c.std64);
    EXPECT_EQ(EncodeUrl64(c.plain), c.url64);
    EXPECT_EQ(DecodeStd64(c.std64).value(), c.plain);
    EXPECT_EQ(DecodeUrl64(c.url64).value(), c.plain);
  }
}

TEST(Base64, RoundTripsEveryLengthAroundBlocks) {
  std::string data;
  for (int n = 0; n <= 70; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(DecodeStd64(EncodeStd64(data)).value(), data);
    EXPECT_EQ(DecodeUrl64(EncodeUrl64(data)).value(), data);
    data += static_cast<char>(n * 37 + 200);
  }
}

TEST(Base64, Std64Decoding) {
  struct Case {
    std::string text;
    bool ok;
    std::string plain;
  } cases[] = {
      {"Zm9v\r\nYmE=", true, "fooba"},
      {"\nZ\rm\n8\r=\n", true, "fo"}, // line breaks anywhere, even inside the padding
      {"Zh==", true, "f"},            // non-zero leftover bits are accepted
      {"Zm9=", true, "fo"},
      {"Zg", false, ""},       // padding is required
      {"Zg=", false, ""},      // incomplete padding
      {"Zm9v=", false, ""},    // padding after a full quantum
      {"Zg===", false, ""},    // too much padding
      {"Z===", false, ""},     // a single sextet cannot be padded
      {"Zg==Zg==", false, ""}, // data after padding
      {"Zm-v", false, ""},     // URL-safe character
      {"Zm_v", false, ""},
      {"Zm9 v", false, ""}, // blanks are not skipped
      {"Z", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = DecodeStd64(c.text);
    ASSERT_EQ(got.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*got, c.plain);
    }
  }
}

TEST(Base64, Url64Decoding) {
  struct Case {
    std::string text;
    bool ok;
    std::string plain;
  } cases[] = {
      {"Zm9v\r\nYmE", true, "fooba"},
      {"Zh", true, "f"}, // non-zero leftover bits are accepted
      {"-_-_", true, "\xfb\xff\xbf"},
      {"Zg==", false, ""}, // no padding at all
      {"Zm9=", false, ""},
      {"=", false, ""},
      {"Z", false, ""}, // one leftover character holds no byte
      {"Zm9vY", false, ""},
      {"+/+/", false, ""}, // standard alphabet
      {std::string("Zm\0v", 4), false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = DecodeUrl64(c.text);
    ASSERT_EQ(got.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*got, c.plain);
    }
  }
}

TEST(Base64, ErrorNamesTheOffset) {
  EXPECT_EQ(DecodeStd64("Zm9v*").error().message(), "illegal base64 data at input byte 4");
  EXPECT_EQ(DecodeUrl64("Zm9vY").error().message(), "illegal base64 data at input byte 5");
}

} // namespace
} // namespace lumivane
