/*
 * Checks how MediaTypeFor turns an extension with its leading dot into a media type, using a
 * built-in table and the text of a system table handed in by the caller, and that it gives an
 * empty string when neither knows it.
 */
#include "cli/media_type.hpp"

#include <gtest/gtest.h>

namespace lumivane::cli {
namespace {

TEST(MediaType, BuiltInTableThenSystemTable) {
  // Each line is a type followed by its extensions without dots; the comments, the blank line and
  // the type without extensions must not disturb the lookup.
  const std::string mimeTypes = "# comment\n"
                                "application/x-custom  cus cst # trailing comment\n"
                                "image/png png\n"
                                "\n"
                                "text/x-lonely\n";
  struct Case {
    std::string ext, type;
  } cases[] = {
      {".png", "image/png"},
      {".PDF", "application/pdf"},      // letter case ignored
      {".cst", "application/x-custom"}, // only in the system table
      {".CUS", "application/x-custom"},
      {".unknown", ""},
      {"", ""},
      {".", ""},
      {"png", ""}, // not an extension
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    EXPECT_EQ(MediaTypeFor(c.ext, mimeTypes), c.type);
  }
}

} // namespace
} // namespace lumivane::cli
