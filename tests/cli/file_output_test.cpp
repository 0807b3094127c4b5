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

TEST_F(FileOutput, SaveNewFileNeverReplacesWhatExists) {
  struct Case {
    std::vector<std::string> taken;
    std::string name, written;
  } cases[] = {
      {{}, "notes.txt", "notes.txt"},
      {{"notes.txt"}, "notes.txt", "notes-1.txt"},
      {{"notes.txt", "notes-1.txt"}, "notes.txt", "notes-2.txt"},
      {{"a.tar.gz"}, "a.tar.gz", "a.tar-1.gz"},
      {{"README"}, "README", "README-1"},
      {{".env"}, ".env", ".env-1"}, // a leading dot is not an extension
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& taken : c.taken) {
      put(taken, "old");
    }
    auto written = SaveNewFile(path(c.name), std::string("new\0bytes", 9));
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(*written, path(c.written));
    EXPECT_EQ(read(c.written), std::string("new\0bytes", 9));
    EXPECT_EQ(modeOf(c.written), 0600u);
    for (const auto& taken : c.taken) {
      EXPECT_EQ(read(taken), "old");
    }
    fs::remove_all(dir_);
    fs::create_directory(dir_);
  }
}

TEST_F(FileOutput, SaveNewFileDoesNotFollowSymbolicLinks) {
  put("target", "precious");
  fs::create_symlink(path("target"), path("link.txt"));
  fs::create_symlink(path("missing"), path("dangling.txt"));

  EXPECT_EQ(SaveNewFile(path("link.txt"), "x").value(), path("link-1.txt"));
  EXPECT_EQ(SaveNewFile(path("dangling.txt"), "y").value(), path("dangling-1.txt"));
  EXPECT_EQ(read("target"), "precious");
  EXPECT_FALSE(fs::exists(path("missing")));
}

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
