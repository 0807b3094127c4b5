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

} // namespace
} // namespace lumivane::cli
