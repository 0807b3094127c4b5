#include "e2e/get_session.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace lumivane::e2e {
namespace {

constexpr std::uint64_t kSmallFileSizeLimit = 65536;

// sysfs lets nobody create a file, root included (mode bits do not stop root): the reason a
// creation there fails, as the system words it.
std::string sysfsRefusal() {
  const char* probe = "/sys/lumivane-probe";
  const int fd = ::open(probe, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    ::unlink(probe);
    return {};
  }
  return std::system_category().message(errno);
}

// Makes a folder take no new files, or a file refuse writing, for root too: mode 0555 (0444 for
// a file), and for root (whom mode bits do not stop) the immutable attribute, lifted again when
// this goes. ok() tells whether it holds.
class ReadOnly {
public:
  explicit ReadOnly(const std::string& path) : path_(path) {
    const mode_t mode = std::filesystem::is_directory(path) ? 0555 : 0444;
    ::lstat(path.c_str(), &old_);
    ok_ = ::chmod(path.c_str(), mode) == 0 && (::geteuid() != 0 || setImmutable(true));
  }
  ReadOnly(const ReadOnly&) = delete;
  ReadOnly& operator=(const ReadOnly&) = delete;
  ~ReadOnly() {
    if (::geteuid() == 0) {
      setImmutable(false);
    }
    ::chmod(path_.c_str(), old_.st_mode & 07777);
  }
  bool ok() const { return ok_; }

private:
  bool setImmutable(bool on) const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    const bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                      (flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL,
                       ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0) {
      ::close(fd);
    }
    return done;
  }

  std::string path_;
  struct stat old_ {};
  bool ok_ = false;
};

class TargetCheck : public GetSession {};

TEST_F(TargetCheck, UnwritableTargetIsFoundBeforeTheViewIsSpent) {
  const std::string sysfs = sysfsRefusal();
  if (sysfs.empty()) {
    GTEST_SKIP() << "/sys accepts new files here, so it cannot stand for a read-only folder";
  }
  const std::string noSaving = "lumivane-cli: cannot save a received file in this folder: ";
  struct Case {
    std::string why;
    std::string folder; // where the program runs: empty for the test's folder
    Args options;
    bool file; // a packed file, else a text
    std::string err;
  } cases[] = {
      {"-o into an absent folder",
       "",
       {"-o", "no/such/dir/out.txt"},
       false,
       "lumivane-cli: open no/such/dir/out.txt: No such file or directory\n"},
      {"a received file too",
       "",
       {"-o", "no/such/dir/report.pdf"},
       true,
       "lumivane-cli: open no/such/dir/report.pdf: No such file or directory\n"},
      {"-o below a regular file",
       "",
       {"-o", "plain.txt/out.txt"},
       false,
       "lumivane-cli: open plain.txt/out.txt: Not a directory\n"},
      {"-o naming a folder",
       "",
       {"-o", "folder"},
       false,
       "lumivane-cli: open folder: Is a directory\n"},
      {"-o into a read-only folder",
       "",
       {"-o", "/sys/out.txt"},
       false,
       "lumivane-cli: open /sys/out.txt: " + sysfs + "\n"},
      {"a received file in a read-only current folder",
       "/sys",
       {},
       true,
       noSaving + "open .: " + sysfs + " (use -o FILE)\n"},
      // What a secret holds is known only once its view is spent.
      {"a text there as well",
       "/sys",
       {},
       false,
       noSaving + "open .: " + sysfs + " (use -o FILE)\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    enter(c.folder.empty() ? "case" + std::to_string(++n) : c.folder);
    if (c.folder.empty()) {
      writeFile("plain.txt", "plain");
      std::filesystem::create_directory(path("folder"));
    }
    const std::string content = "unspent " + c.why;
    const std::string link = sendOne(c.file, content);
    Args args = {"get", link};
    args.insert(args.end(), c.options.begin(), c.options.end());

    const std::size_t reads = readsMade();
    const Outcome got = cli(args);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, c.err);
    if (c.folder.empty()) {
      EXPECT_EQ(names(), (std::vector<std::string>{"folder", "plain.txt"}));
    }
    expectUnspent(reads, link, c.file, content);
  }
}

// The child keeps the default action of SIGXFSZ, which would end it without a word: the
// program itself must turn the limit into a message.
TEST_F(TargetCheck, FileSizeLimitFailsTheReservationBeforeTheViewIsSpent) {
  struct Case {
    std::string why;
    Args options;
    bool file;
    std::string err;
    bool twin = false; // out.txt has a second hard link, so it is rewritten in place
  } cases[] = {
      {"-o", {"-o", "out.txt"}, false, "lumivane-cli: write out.txt: File too large\n"},
      {"-o, a file rewritten in place",
       {"-o", "out.txt"},
       false,
       "lumivane-cli: write out.txt: File too large\n",
       true},
      {"a received file",
       {},
       true,
       "lumivane-cli: cannot save a received file in this folder: write .: File too large (use -o "
       "FILE)\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    enter("case" + std::to_string(++n));
    writeFile("out.txt", "old content\n");
    if (c.twin) {
      std::filesystem::create_hard_link(path("out.txt"), path("twin.txt"));
    }
    const std::string link = sendOne(c.file, "small");
    Args args = {"get", link};
    args.insert(args.end(), c.options.begin(), c.options.end());

    const std::size_t reads = readsMade();
    const Outcome got = cli(args, "", {}, {.fileSizeLimit = kSmallFileSizeLimit});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, c.err);
    EXPECT_EQ(readFile("out.txt"), "old content\n");
    const std::vector<std::string> expected = c.twin
                                                  ? std::vector<std::string>{"out.txt", "twin.txt"}
                                                  : std::vector<std::string>{"out.txt"};
    EXPECT_EQ(names(), expected);
    expectUnspent(reads, link, c.file, "small");
  }
}

TEST_F(TargetCheck, ExistingOutputIsReplacedWholeOrLeftAsItWas) {
  writeFile("out.txt", "old content\n");
  ASSERT_EQ(::chmod(path("out.txt").c_str(), 0640), 0);

  // Decrypting fails only after the view is spent and the file was staged.
  const std::string sealed = send("new", {}, {{"LUMIVANE_PASSPHRASE", "right"}});
  const Outcome failed = cli({"get", sealed, "-o", "out.txt"}, "", {{"LUMIVANE_PASSPHRASE", "x"}});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "lumivane-cli: could not decrypt: wrong link or passphrase\n");
  EXPECT_EQ(readFile("out.txt"), "old content\n");
  EXPECT_EQ(mode("out.txt"), 0640);
  EXPECT_EQ(names(), std::vector<std::string>{"out.txt"});

  for (const bool file : {false, true}) {
    SCOPED_TRACE(file ? "a received file" : "a text");
    const Outcome got = cli({"get", sendOne(file, "new"), "-o", "out.txt"});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.err, kDeleted + (file ? "saved out.txt\n" : ""));
    EXPECT_EQ(readFile("out.txt"), "new");
    EXPECT_EQ(mode("out.txt"), 0640);
    EXPECT_EQ(names(), std::vector<std::string>{"out.txt"});
    writeFile("out.txt", "old content\n");
  }
}

// A write by its owner clears set-user-ID and set-group-ID: a replacement does not bring them
// back, nor the sticky bit.
TEST_F(TargetCheck, AReplacedFileKeepsOnlyItsPermissionBits) {
  const struct { int before, after; } cases[] = {{04750, 0750}, {02640, 0640}, {01600, 0600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    writeFile("out.txt", "old content\n");
    ASSERT_EQ(::chmod(path("out.txt").c_str(), static_cast<mode_t>(c.before)), 0);
    const Outcome got = cli({"get", sendOne(false, "new"), "-o", "out.txt"});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(readFile("out.txt"), "new");
    EXPECT_EQ(mode("out.txt"), c.after);
    EXPECT_EQ(names(), std::vector<std::string>{"out.txt"});
  }
}

// Replacing a file that does not open for writing would bypass its protection.
TEST_F(TargetCheck, ReadOnlyOutputIsRefusedBeforeTheViewIsSpent) {
  writeFile("out.txt", "old content\n");
  const ReadOnly locked(path("out.txt"));
  if (!locked.ok()) {
    GTEST_SKIP() << "cannot make a file read-only for this user (as root: no immutable flag)";
  }
  const int probe = ::open(path("out.txt").c_str(), O_WRONLY | O_CLOEXEC);
  const std::string refusal = std::system_category().message(errno);
  if (probe >= 0) {
    ::close(probe);
    FAIL() << "the file still opens for writing";
  }
  for (const bool file : {false, true}) {
    SCOPED_TRACE(file ? "a received file" : "a text");
    const std::string link = sendOne(file, "unspent");
    const std::size_t reads = readsMade();
    const Outcome refused = cli({"get", link, "-o", "out.txt"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "lumivane-cli: open out.txt: " + refusal + "\n");
    EXPECT_EQ(readFile("out.txt"), "old content\n");
    EXPECT_EQ(mode("out.txt"), 0444);
    EXPECT_EQ(names(), std::vector<std::string>{"out.txt"});
    expectUnspent(reads, link, file, "unspent");
  }
}

// A rename cannot replace a file mounted over the target: it is rewritten in place, through the
// mount. The mount lives in a private mount namespace of the run and ends with it.
TEST_F(TargetCheck, FileMountedOverTheTargetIsRewrittenInPlace) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root can bind-mount a file in a mount namespace of its own";
  }
  const auto withMount = [&](const Args& command) {
    Args args = {"--mount",
                 "--propagation",
                 "private",
                 "--",
                 "/bin/sh",
                 "-c",
                 "mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"",
                 "sh",
                 path("mounted.txt"),
                 path("out.txt")};
    args.insert(args.end(), command.begin(), command.end());
    return test::RunProgram({.program = "/usr/bin/unshare",
                             .args = args,
                             .setEnv = {{"TZ", "UTC"}},
                             .unsetEnv = kClearedVariables,
                             .directory = path(".")});
  };
  writeFile("out.txt", "covered\n");
  writeFile("mounted.txt", "old content\n");
  const auto probe = withMount({"/bin/true"});
  ASSERT_TRUE(probe) << probe.error().message();
  if (probe->exitStatus != 0) {
    GTEST_SKIP() << "no private mount namespace here: " << probe->err;
  }

  const auto got = withMount({LUMIVANE_CLI_PATH, "get", sendOne(false, "new"), "-o", "out.txt"});
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->exitStatus, 0) << got->err;
  EXPECT_EQ(got->err, kDeleted);
  EXPECT_EQ(readFile("mounted.txt"), "new");
  EXPECT_EQ(readFile("out.txt"), "covered\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"mounted.txt", "out.txt"}));
}

// Where no new file can be made, a file the user may write is still rewritten, in place.
TEST_F(TargetCheck, WritableFileInAFolderThatTakesNoNewOnesIsRewrittenInPlace) {
  std::filesystem::create_directory(path("locked"));
  writeFile("locked/out.txt", "old content\n");
  const ReadOnly locked(path("locked"));
  if (!locked.ok()) {
    GTEST_SKIP() << "cannot make a folder read-only for this user (as root: no immutable flag)";
  }
  const int probe = ::open(path("locked/probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_LT(probe, 0) << "the folder still takes new files";
  const std::string refusal = std::system_category().message(errno);

  const std::string link = sendOne(false, "unspent");
  const Outcome refused = cli({"get", link, "-o", "locked/new.txt"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "lumivane-cli: open locked/new.txt: " + refusal + "\n");
  expectUnspent(0, link, false, "unspent");

  const Outcome got = cli({"get", sendOne(false, "new"), "-o", "locked/out.txt"});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.err, kDeleted);
  EXPECT_EQ(readFile("locked/out.txt"), "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("locked")), {}), 1);
}

// A replacement would be another file than the one the user has: one that its other hard links
// do not show, or the caller's instead of its owner's. It is rewritten in place instead.
TEST_F(TargetCheck, FileWithOtherHardLinksIsRewrittenInPlace) {
  writeFile("linked.txt", "old content\n");
  ASSERT_EQ(::link(path("linked.txt").c_str(), path("other-name.txt").c_str()), 0);
  const Outcome got = cli({"get", sendOne(false, "new"), "-o", "linked.txt"});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(readFile("linked.txt"), "new");
  EXPECT_EQ(readFile("other-name.txt"), "new");
  EXPECT_EQ(names(), (std::vector<std::string>{"linked.txt", "other-name.txt"}));
}

TEST_F(TargetCheck, FileOfAnotherOwnerIsRewrittenInPlace) {
  constexpr uid_t kOther = 65534; // "nobody"
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root can give a file to another user";
  }
  writeFile("theirs.txt", "old content\n");
  ASSERT_EQ(::chown(path("theirs.txt").c_str(), kOther, kOther), 0);
  const Outcome got = cli({"get", sendOne(false, "new"), "-o", "theirs.txt"});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(readFile("theirs.txt"), "new");
  struct stat info {};
  ASSERT_EQ(::stat(path("theirs.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kOther);
  EXPECT_EQ(info.st_gid, kOther);
  EXPECT_EQ(names(), std::vector<std::string>{"theirs.txt"});
}

// The staged file has no name until it is whole, so not even a kill leaves it behind.
TEST_F(TargetCheck, GetKilledWhileWaitingForTheServiceLeavesNothing) {
  const std::string link = sendOne(true, "never delivered");
  const Args outputs[] = {{}, {"-o", "out.txt"}};
  service().Script(kReadPath, {.NeverAnswer = true}, std::size(outputs));
  for (const Args& output : outputs) {
    SCOPED_TRACE(::testing::PrintToString(output));
    Args args = {"get", link};
    args.insert(args.end(), output.begin(), output.end());
    auto done = test::RunProgram({.program = LUMIVANE_CLI_PATH,
                                  .args = args,
                                  .unsetEnv = kClearedVariables,
                                  .directory = path("."),
                                  .timeout = std::chrono::seconds(1)});
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_TRUE(done->timedOut);
    EXPECT_EQ(done->signal, SIGKILL);
  }
  EXPECT_EQ(readsMade(), std::size(outputs));
  EXPECT_EQ(names(), std::vector<std::string>{});
}

// A user who names a link, a device or a FIFO means that very object.
TEST_F(TargetCheck, OutputsOtherThanRegularFilesAreWrittenAsGiven) {
  const Outcome toStdout = cli({"get", sendOne(false, "on stdout"), "-o", "/dev/stdout"});
  EXPECT_EQ(toStdout.status, 0) << toStdout.err;
  EXPECT_EQ(toStdout.out, "on stdout");
  EXPECT_EQ(toStdout.err, kDeleted);

  writeFile("target.txt", "old");
  ASSERT_EQ(::symlink("target.txt", path("link.txt").c_str()), 0);
  ASSERT_EQ(::symlink("created.txt", path("dangling.txt").c_str()), 0);
  for (const std::string link : {"link.txt", "dangling.txt"}) {
    SCOPED_TRACE(link);
    const Outcome got = cli({"get", sendOne(false, "through " + link), "-o", link});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.err, kDeleted);
    EXPECT_EQ(readFile(link), "through " + link);
    EXPECT_EQ(mode(link), 0777); // still the link
  }
  EXPECT_EQ(readFile("target.txt"), "through link.txt");
  EXPECT_EQ(mode("created.txt"), 0600);
  EXPECT_EQ(names(),
            (std::vector<std::string>{"created.txt", "dangling.txt", "link.txt", "target.txt"}));
}

TEST_F(TargetCheck, NothingButTheSavedFileIsLeft) {
  writeFile("report.pdf", "old");
  const Outcome saved = cli({"get", sendOne(true, "new")});
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(saved.err, kDeleted + "saved report-1.pdf\n");
  EXPECT_EQ(readFile("report-1.pdf"), "new");
  EXPECT_EQ(mode("report-1.pdf"), 0600);

  const Outcome text = cli({"get", sendOne(false, "text")});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out, "text");
  EXPECT_EQ(names(), (std::vector<std::string>{"report-1.pdf", "report.pdf"}));
}

} // namespace
} // namespace lumivane::e2e
