#include "cli/file_output.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace lumivane::cli {
namespace {

namespace fs = std::filesystem;

class FileOutput : public testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumivane-file-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void put(const std::string& name, const std::string& content) const {
    std::ofstream(path(name), std::ios::binary) << content;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::string content(fs::file_size(path(name)), '\0');
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    return content;
  }
  mode_t modeOf(const std::string& name) const {
    struct stat st {};
    EXPECT_EQ(stat(path(name).c_str(), &st), 0);
    return st.st_mode & 0777;
  }

  fs::path dir_;
};

TEST_F(FileOutput, WriteFileCreatesPrivatelyOrTruncates) {
  ASSERT_TRUE(WriteFile(path("out"), "first version"));
  EXPECT_EQ(modeOf("out"), 0600u);
  ASSERT_TRUE(WriteFile(path("out"), "2nd"));
  EXPECT_EQ(read("out"), "2nd");

  auto failed = WriteFile(path("no/such/dir"), "x");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(),
            "open " + path("no/such/dir") + ": No such file or directory");
}

} // namespace
} // namespace lumivane::cli
