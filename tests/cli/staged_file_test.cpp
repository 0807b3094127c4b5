/*
 * Exercises StagedFile on a real scratch folder: content is written to a file that has no visible
 * name, then placed either over an existing name with Replace or under a free one with PlaceAsNew.
 * The usual order is Create, optionally Reserve, Fill, optionally SetMode, then one of the two
 * placing calls. After each step the tests look at the folder's names, contents and modes, so
 * leftovers show up as well as wrong results.
 */
#include "cli/staged_file.hpp"
#include "support/scratch_folder.hpp"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace lumivane::cli {
namespace {

namespace fs = std::filesystem;

// 1 MiB, far more than the few bytes written, so that room kept by mistake shows in the block
// count.
constexpr std::uint64_t kRoom = 1 << 20;

class StagedFileTest : public testing::Test {
protected:
  std::string path(const std::string& name) const { return folder_.path(name); }
  void put(const std::string& name, const std::string& content) const {
    folder_.put(name, content);
  }
  std::string read(const std::string& name) const { return folder_.read(name); }
  struct stat statOf(const std::string& name) const {
    // lstat describes a symbolic link itself instead of the file it points to.
    struct stat st {};
    EXPECT_EQ(lstat(path(name).c_str(), &st), 0) << name;
    return st;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      found.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting lets the tests compare whole lists.
    std::sort(found.begin(), found.end());
    return found;
  }
  // O_PATH gives a handle that only locates the folder. It is opened anew on each call, so it also
  // works after a test has recreated the directory.
  Fd folder() const { return Fd(::open(dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)); }
  StagedFile filled(const std::string& content) const {
    auto staged = StagedFile::Create(folder(), "label");
    EXPECT_TRUE(staged) << staged.error().message();
    EXPECT_TRUE(staged->Fill(content, "label"));
    return std::move(*staged);
  }

  test::ScratchFolder folder_{"lumivane-staged-test"};
  // Must stay below folder_, since members are initialised in the order of their declaration.
  const fs::path& dir_ = folder_.root();
};

// The inner block drops a filled file without placing it, and no name may appear either before or
// after that.
TEST_F(StagedFileTest, NothingShowsUntilPlacedAndTheRoomIsGivenBack) {
  {
    auto staged = StagedFile::Create(folder(), "label");
    ASSERT_TRUE(staged) << staged.error().message();
    ASSERT_TRUE(staged->Reserve(kRoom, "label"));
    ASSERT_TRUE(staged->Fill("content", "label"));
    EXPECT_EQ(names(), std::vector<std::string>{});
  }
  EXPECT_EQ(names(), std::vector<std::string>{});

  auto staged = StagedFile::Create(folder(), "label");
  ASSERT_TRUE(staged && staged->Reserve(kRoom, "label") && staged->Fill("content", "label"));
  ASSERT_TRUE(staged->Replace("out", "label"));
  const struct stat placed = statOf("out");
  EXPECT_EQ(placed.st_size, 7);
  // st_blocks counts units of 512 bytes, so the reserved 1 MiB would be at least 2048 of them.
  // Seven bytes of content must take less, which shows that the unused reservation was released.
  EXPECT_LT(static_cast<std::uint64_t>(placed.st_blocks) * 512, kRoom);
  EXPECT_EQ(names(), std::vector<std::string>{"out"});
}

// The mode is the caller's to give (from what it checked), never the one found when placing.
TEST_F(StagedFileTest, ReplaceMovesOverWithTheModeGiven) {
  put("old.txt", "an older and longer content");
  ASSERT_EQ(chmod(path("old.txt").c_str(), 0666), 0);
  StagedFile staged = filled("new");
  ASSERT_TRUE(staged.SetMode(04750, "label")); // set-user-ID is not carried over
  ASSERT_TRUE(staged.Replace("old.txt", "label"));
  // No SetMode here, so the file keeps the owner-only mode 0600 checked below.
  ASSERT_TRUE(filled("fresh").Replace("fresh.txt", "label"));

  EXPECT_EQ(read("old.txt"), "new");
  EXPECT_EQ(statOf("old.txt").st_mode & 07777, 0750u);
  EXPECT_EQ(read("fresh.txt"), "fresh");
  EXPECT_EQ(statOf("fresh.txt").st_mode & 07777, 0600u);
  EXPECT_EQ(names(), (std::vector<std::string>{"fresh.txt", "old.txt"}));
}

// A taken name gets "-1", "-2" and so on before its last extension, until one is free: with
// notes.txt and notes-1.txt present, the result is notes-2.txt.
TEST_F(StagedFileTest, PlaceAsNewNeverReplacesWhatExists) {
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
  // The length is given because the embedded NUL would otherwise end the string after "new".
  const std::string data("new\0bytes", 9);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& taken : c.taken) {
      put(taken, "old");
    }
    auto written = filled(data).PlaceAsNew(c.name, "");
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(*written, c.written);
    EXPECT_EQ(read(c.written), data);
    EXPECT_EQ(statOf(c.written).st_mode & 07777, 0600u);
    for (const auto& taken : c.taken) {
      EXPECT_EQ(read(taken), "old");
    }
    EXPECT_EQ(names().size(), c.taken.size() + 1); // no temporary file left
    // Each case needs an empty folder, or names from the previous one would shift the numbering
    // and the count.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
  }
}

// A link counts as a taken name even when its target is missing. Its target must be neither
// overwritten nor, for the dangling one, created.
TEST_F(StagedFileTest, PlaceAsNewDoesNotFollowSymbolicLinks) {
  put("target", "precious");
  fs::create_symlink(path("target"), path("link.txt"));
  fs::create_symlink(path("missing"), path("dangling.txt"));

  EXPECT_EQ(filled("x").PlaceAsNew("link.txt", "").value(), "link-1.txt");
  EXPECT_EQ(filled("y").PlaceAsNew("dangling.txt", "").value(), "dangling-1.txt");
  EXPECT_EQ(read("target"), "precious");
  EXPECT_FALSE(fs::exists(path("missing")));
}

} // namespace
} // namespace lumivane::cli
