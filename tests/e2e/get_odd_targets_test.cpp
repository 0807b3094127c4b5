#include "e2e/get_session.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivane::e2e {
namespace {

constexpr std::uint64_t kFileSizeLimit = 16384;
constexpr std::size_t kLargeText = 20000; // above the file-size limit, within a text's

// A small tmpfs on `path` with no room left, unmounted when this goes (root only).
class FullTmpfs {
public:
  explicit FullTmpfs(const std::string& path) : path_(path) {
    std::filesystem::create_directory(path);
    mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  FullTmpfs(const FullTmpfs&) = delete;
  FullTmpfs& operator=(const FullTmpfs&) = delete;
  ~FullTmpfs() {
    if (mounted_) {
      ::umount2(path_.c_str(), MNT_DETACH);
    }
  }
  bool mounted() const { return mounted_; }
  // Fills what room is left with one more file.
  void fill() const {
    const int fd = ::open((path_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string block(4096, 'f');
    while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  }

private:
  std::string path_;
  bool mounted_ = false;
};

class OddTargets : public GetSession {};

// Each is found out before the view is spent: a link to a folder or into an absent one, a FIFO
// that nobody reads, and a link to a file that a full disk or a file-size limit would cut short
// (truncating it first would lose both the old content and the secret).
TEST_F(OddTargets, WhatCannotTakeTheContentIsRefusedBeforeTheRead) {
  std::filesystem::create_directory(path("folder"));
  writeFile("target.txt", "old content\n");
  ASSERT_EQ(::symlink("folder", path("to-folder").c_str()), 0);
  ASSERT_EQ(::symlink("absent/out.txt", path("into-absent").c_str()), 0);
  ASSERT_EQ(::symlink("target.txt", path("to-file").c_str()), 0);
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  const FullTmpfs full(path("full"));
  if (full.mounted()) {
    writeFile("full/target.txt", "old content\n");
    full.fill();
    ASSERT_EQ(::symlink("full/target.txt", path("to-full").c_str()), 0);
  }
  struct Case {
    std::string why;
    std::string output;
    std::string err;
    std::optional<std::uint64_t> fileSizeLimit{};
  } cases[] = {
      {"a link to a folder", "to-folder", "lumivane-cli: open to-folder: Is a directory\n"},
      {"a link into an absent folder", "into-absent",
       "lumivane-cli: open into-absent: No such file or directory\n"},
      {"a FIFO that nobody reads", "fifo",
       "lumivane-cli: open fifo: nothing reads from this FIFO (start the reader first)\n"},
      {"a link to a file, under a file-size limit", "to-file",
       "lumivane-cli: write to-file: File too large\n", kFileSizeLimit},
      {"a link to a file on a full disk", "to-full",
       "lumivane-cli: write to-full: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.output == "to-full" && !full.mounted()) {
      continue; // reported as skipped below
    }
    const std::string content(kLargeText, 'x');
    const std::string link = sendOne(false, content);
    const std::size_t reads = readsMade();
    const Outcome got =
        cli({"get", link, "-o", c.output}, "", {}, {.fileSizeLimit = c.fileSizeLimit});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, c.err);
    EXPECT_EQ(readFile("target.txt"), "old content\n");
    if (full.mounted()) {
      EXPECT_EQ(readFile("full/target.txt"), "old content\n");
    }
    expectUnspent(reads, link, false, content);
  }
  if (!full.mounted()) {
    GTEST_SKIP() << "the full disk was left out: mounting a tmpfs needs root";
  }
}

// A FIFO with a reader is opened before the read and gets the content.
TEST_F(OddTargets, AFifoWithAReaderGetsTheContent) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  const int reader = ::open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const Outcome got = cli({"get", sendOne(false, "through the pipe"), "-o", "fifo"});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.err, kDeleted);
  char received[64] = {};
  EXPECT_EQ(::read(reader, received, sizeof received), 16);
  EXPECT_EQ(std::string(received), "through the pipe");
  ::close(reader);
}

} // namespace
} // namespace lumivane::e2e
