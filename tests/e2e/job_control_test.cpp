#include "e2e/cli_session.hpp"
#include "support/shell_in_tmux.hpp"

#include <csignal>
#include <string>

namespace lumivane::e2e {
namespace {

using namespace std::chrono_literals;

constexpr auto kShown = 10s;

// As the screen shows them: without their trailing blank.
const std::string kHint = "enter the secret, then Ctrl-D on an empty line (not shown as you type):";
const std::string kPrompt = "passphrase:";

// The shell puts its own terminal settings back when a job stops, and does not give the job's
// back on fg: only the program can switch the echo off again. So this runs under a real shell
// with job control, in a real terminal.
class JobControl : public CliSession {};

TEST_F(JobControl, AfterCtrlZAndFgTheTypingIsStillHidden) {
  if (!test::ShellInTmux::Available()) {
    GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh installs it)";
  }
  const std::string command = std::string(LUMIVANE_CLI_PATH) + " send --server " + origin();
  struct Case {
    const char* why;
    std::string commandLine;
    std::string prompt;             // shown again after fg
    std::vector<std::string> typed; // after fg
    std::string secret;             // what the link opens to
  } cases[] = {
      {"the secret typed at the terminal",
       command + " > link.txt",
       kHint,
       {"after", "Enter", "C-d"},
       "after\n"},
      {"the passphrase prompt",
       "echo -n piped | " + command + " --passphrase-file /dev/tty > link.txt",
       kPrompt,
       {"hunter2", "Enter", "hunter2", "Enter"},
       "piped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove(path("link.txt"));
    const test::ShellInTmux shell(path(""));
    ASSERT_TRUE(shell.WaitFor("$", 1, kShown)) << shell.Screen();
    shell.Keys({c.commandLine, "Enter"});
    ASSERT_TRUE(shell.WaitFor(c.prompt, 1, kShown)) << shell.Screen();
    shell.Keys({"before"}); // dropped: the prompt shown again asks for all of it
    shell.Keys({"C-z"});
    ASSERT_TRUE(shell.WaitFor("Stopped", 1, kShown)) << shell.Screen();
    shell.Keys({"fg", "Enter"});
    ASSERT_TRUE(shell.WaitFor(c.prompt, 2, kShown)) << shell.Screen();
    shell.Keys(c.typed);
    ASSERT_TRUE(shell.WaitFor("opens 1 time(s)", 1, kShown)) << shell.Screen();
    const std::string screen = shell.Screen();
    EXPECT_FALSE(screen.contains("after")) << screen;
    EXPECT_FALSE(screen.contains("hunter2")) << screen;
    EXPECT_FALSE(screen.contains("before")) << screen;
    const auto link = readFile("link.txt");
    ASSERT_TRUE(link && link->ends_with("\n"));
    if (c.prompt == kHint) {
      const auto opened = openAsOtherSide(link->substr(0, link->size() - 1));
      ASSERT_TRUE(opened);
      EXPECT_EQ(opened->text, c.secret);
    } else {
      const Outcome got =
          cli({"get", link->substr(0, link->size() - 1)}, "", {{"LUMIVANE_PASSPHRASE", "hunter2"}});
      EXPECT_EQ(got.out, c.secret) << got.err;
    }
  }
}

// A stop that the program does not see coming (SIGSTOP from elsewhere) also has the shell put
// its settings back; the program learns of it only when it is continued.
TEST_F(JobControl, AfterAStopFromElsewhereAndFgTheTypingIsStillHidden) {
  if (!test::ShellInTmux::Available()) {
    GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh installs it)";
  }
  const test::ShellInTmux shell(path(""));
  ASSERT_TRUE(shell.WaitFor("$", 1, kShown)) << shell.Screen();
  // exec keeps the process id that the shell writes down.
  shell.Keys({"sh -c 'echo $$ > pid.txt; exec " + std::string(LUMIVANE_CLI_PATH) +
                  " send --server " + origin() + "' > link.txt",
              "Enter"});
  ASSERT_TRUE(shell.WaitFor(kHint, 1, kShown)) << shell.Screen();
  // Nothing is typed before the stop: keys the program has not read yet when it stops would go
  // to the shell, and no program can help that for a stop it does not see.
  const auto pid = readFile("pid.txt");
  ASSERT_TRUE(pid);
  ASSERT_EQ(::kill(std::stoi(*pid), SIGSTOP), 0);
  ASSERT_TRUE(shell.WaitFor("Stopped", 1, kShown)) << shell.Screen();
  shell.Keys({"fg", "Enter"});
  ASSERT_TRUE(shell.WaitFor(kHint, 2, kShown)) << shell.Screen();
  shell.Keys({"after", "Enter", "C-d"});
  ASSERT_TRUE(shell.WaitFor("opens 1 time(s)", 1, kShown)) << shell.Screen();
  const std::string screen = shell.Screen();
  EXPECT_FALSE(screen.contains("after")) << screen;
  const auto link = readFile("link.txt");
  ASSERT_TRUE(link && link->ends_with("\n"));
  const auto opened = openAsOtherSide(link->substr(0, link->size() - 1));
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->text, "after\n");
}

} // namespace
} // namespace lumivane::e2e
