// The subprocess helper is shared by the dispatch and end-to-end tests; these cases pin down
// what they rely on.
#include "support/emulator.hpp"
#include "support/subprocess.hpp"

#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace lumivane::test {
namespace {

using ::testing::EndsWith;

TEST(RunProgram, PassesArgumentsAndInputAndCollectsBothStreams) {
  // More than a pipe holds, in both directions, so that a helper that feeds and drains in
  // turn would stall.
  Bytes input(1 << 20, 'x');
  input[7] = '\0';
  const auto done =
      RunProgram({.program = "/bin/cat", .args = {"-", "/nonexistent"}, .input = input});
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(done->out, input);
  // coreutils 9.7 names itself "cat", 9.1 "/bin/cat".
  EXPECT_THAT(done->err, EndsWith("cat: /nonexistent: No such file or directory\n"));
  EXPECT_EQ(done->exitStatus, 1);
  EXPECT_EQ(done->signal, 0);
  EXPECT_FALSE(done->timedOut);
}

TEST(RunProgram, SetsEnvironmentAndDirectory) {
  ::setenv("SUBPROCESS_TEST_GONE", "1", 1);
  const auto done = RunProgram({.program = "/usr/bin/env",
                                .setEnv = {{"SUBPROCESS_TEST_NEW", "a b\n"}, {"HOME", "/nowhere"}},
                                .unsetEnv = {"SUBPROCESS_TEST_GONE"},
                                .directory = "/"});
  ::unsetenv("SUBPROCESS_TEST_GONE");
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_NE(done->out.find("\nSUBPROCESS_TEST_NEW=a b\n"), std::string::npos);
  EXPECT_NE(done->out.find("HOME=/nowhere\n"), std::string::npos);
  EXPECT_EQ(done->out.find("SUBPROCESS_TEST_GONE"), std::string::npos);

  const auto pwd = RunProgram({.program = "/bin/pwd", .directory = "/"});
  ASSERT_TRUE(pwd);
  EXPECT_EQ(pwd->out, "/\n");
}

TEST(RunProgram, ReportsSignalsTimeoutsAndUnstartablePrograms) {
  // A child that never reads its stdin: the unread input is dropped, not a SIGPIPE here.
  const auto ignored = RunProgram({.program = "/bin/true", .input = Bytes(1 << 20, 'x')});
  ASSERT_TRUE(ignored);
  EXPECT_EQ(ignored->exitStatus, 0);
  EXPECT_FALSE(ignored->timedOut);

  const auto slow = RunProgram(
      {.program = "/bin/sleep", .args = {"30"}, .timeout = std::chrono::milliseconds(200)});
  ASSERT_TRUE(slow);
  EXPECT_TRUE(slow->timedOut);
  EXPECT_EQ(slow->signal, SIGKILL);
  EXPECT_EQ(slow->exitStatus, -1);

  if (const std::string emulator = Emulator(); !emulator.empty()) {
    GTEST_SKIP() << emulator << " runs a spawned child apart, so a failed exec in it is not "
                 << "reported back";
  }
  const auto missing = RunProgram({.program = "/nonexistent/program"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "spawn /nonexistent/program: No such file or directory");
}

TEST(RunProgram, GivesTheChildsProcessId) {
  pid_t given = 0;
  const auto done = RunProgram({.program = "/bin/sh",
                                .args = {"-c", "echo $$"},
                                .whileRunning = [&given](int pid) { given = pid; }});
  ASSERT_TRUE(done);
  EXPECT_EQ(done->out, std::to_string(given) + "\n");
}

} // namespace
} // namespace lumivane::test
