/*
 * Checks WriteFile on real files in a scratch folder that belongs to the fixture, so each test
 * starts with its own.
 */
#include "cli/file_output.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace lumivane::cli {
namespace {

class FileOutput : public testing::Test {
protected:
  std::string path(const std::string& name) const { return folder_.path(name); }
  std::string read(const std::string& name) const { return folder_.read(name); }
  mode_t modeOf(const std::string& name) const {
    struct stat st {};
    EXPECT_EQ(stat(path(name).c_str(), &st), 0);
    // Drops the file type bits: a regular file's 0100600 becomes 0600.
    return st.st_mode & 0777;
  }

  test::ScratchFolder folder_{"lumivane-file-test"};
};

TEST_F(FileOutput, WriteFileCreatesPrivatelyOrTruncates) {
  ASSERT_TRUE(WriteFile(path("out"), "first version"));
  EXPECT_EQ(modeOf("out"), 0600u);
  // Shorter than the first text on purpose: without truncation the file would read "2ndst
  // version".
  ASSERT_TRUE(WriteFile(path("out"), "2nd"));
  EXPECT_EQ(read("out"), "2nd");

  // The parent folder is missing, so opening fails.
  auto failed = WriteFile(path("no/such/dir"), "x");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "open " + path("no/such/dir") + ": No such file or directory");
}

} // namespace
} // namespace lumivane::cli
