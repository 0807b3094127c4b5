#include "e2e/get_session.hpp"

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivane::e2e {
namespace {

using namespace std::chrono_literals;

// Another local user who can write to a folder that the program writes to: /tmp, say.
class OtherUsers : public GetSession {
protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "needs root, to act as a second user (setpriv)";
    }
    // The other user must reach the folders below the test's own.
    ASSERT_EQ(::chmod(path(".").c_str(), 0755), 0);
  }

  // A folder that both users may write to: `mode` 01777 as /tmp, or 0777.
  void sharedFolder(const std::string& name, mode_t mode) {
    std::filesystem::create_directory(path(name));
    ASSERT_EQ(::chmod(path(name).c_str(), mode), 0);
  }
};

// The kernel keeps O_CREAT away from another user's file in such a folder (protected_regular,
// protected_fifos), as its owner may read whatever goes in; opening it without O_CREAT must not
// get round that.
TEST_F(OtherUsers, AFilePlantedInASharedFolderIsRefusedBeforeTheRead) {
  sharedFolder("shared", 01777);
  struct Case {
    std::string why;
    std::string plant; // run by the other user in "shared"
    std::string name;
  } cases[] = {
      {"a private file", "umask 077; echo planted > out.txt", "out.txt"},
      {"a file all may write", "umask 000; echo planted > open.txt", "open.txt"},
      {"a FIFO", "umask 000; mkfifo pipe", "pipe"},
      {"a link to their own file elsewhere", "ln -s ../theirs/drop.txt link.txt", "link.txt"},
  };
  std::filesystem::create_directory(path("theirs"));
  ASSERT_EQ(::chown(path("theirs").c_str(), kOtherUser, kOtherUser), 0);
  asOtherUser("umask 000; echo planted > '" + path("theirs/drop.txt") + "'");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    asOtherUser("cd '" + path("shared") + "' && " + c.plant);
    // A reader on the FIFO, so that only its owner is in the way.
    const int reader = ::open(path("shared/pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const std::string link = sendOne(false, "not for them");
    const std::size_t reads = readsMade();
    const Outcome got = cli({"get", link, "-o", "shared/" + c.name});
    EXPECT_EQ(got.status, 1);
    const std::string what = c.name == "link.txt" ? "link" : "file";
    EXPECT_EQ(got.err, "lumivane-cli: open shared/" + c.name + ": another user's " + what +
                           " in a shared folder (choose another -o FILE)\n");
    EXPECT_EQ(readFile("theirs/drop.txt"), "planted\n");
    if (c.name != "pipe" && c.name != "link.txt") {
      EXPECT_EQ(readFile("shared/" + c.name), "planted\n");
    }
    if (reader >= 0) {
      char byte = 0;
      EXPECT_LE(::read(reader, &byte, 1), 0);
      ::close(reader);
    }
    expectUnspent(reads, link, false, "not for them");
  }
}

// A path that was free at the check and that someone took meanwhile is theirs, with the mode
// they chose: the secret goes beside it instead, under a name nobody had.
TEST_F(OtherUsers, APathTakenWhileTheReplyIsHeldIsLeftAlone) {
  sharedFolder("shared", 0777);
  const std::string link = heldReply(false, "not for them", 1500ms);
  const std::size_t reads = readsMade();
  RunOptions options;
  options.whileRunning = [&](int) {
    if (waitForRead(reads)) {
      asOtherUser("umask 000; echo planted > '" + path("shared/out.txt") + "'");
    }
  };
  const Outcome got = cli({"get", link, "-o", "shared/out.txt"}, "", {}, options);
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, kDeleted + "lumivane-cli: shared/out.txt appeared while the secret was read: "
                                "left as it is, secret saved as shared/out-1.txt\n");
  EXPECT_EQ(readFile("shared/out.txt"), "planted\n");
  EXPECT_EQ(mode("shared/out.txt"), 0666);
  EXPECT_EQ(readFile("shared/out-1.txt"), "not for them");
  EXPECT_EQ(mode("shared/out-1.txt"), 0600);
}

} // namespace
} // namespace lumivane::e2e
