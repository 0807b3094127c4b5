#include "e2e/cli_session.hpp"
#include "support/terminal_run.hpp"

#include <csignal>
#include <thread>

namespace lumivane::e2e {
namespace {

using namespace std::chrono_literals;
using test::SameSettings;
using test::TerminalRun;

const std::string kHint =
    "enter the secret, then Ctrl-D on an empty line (not shown as you type): ";
constexpr auto kReady = 10s;
constexpr auto kEnd = 30s;

// The program started from a shell in a terminal of its own.
class Terminal : public CliSession {
protected:
  TerminalRun start(const Args& args, TerminalRun::Stdin stdinFrom, const std::string& input = "") {
    test::Invocation invocation{.program = LUMIVANE_CLI_PATH,
                                .args = args,
                                .input = input,
                                .setEnv = {{"TZ", "UTC"}},
                                .unsetEnv = kClearedVariables,
                                .directory = path("")};
    return TerminalRun(invocation, stdinFrom);
  }
  Args sendArgs(const Args& more = {}) const {
    Args args = {"send", "--server", origin()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
};

TEST_F(Terminal, ASecretTypedAtTheTerminalIsNotEchoed) {
  TerminalRun run = start(sendArgs(), TerminalRun::Stdin::Terminal);
  const termios before = run.InitialSettings();
  ASSERT_TRUE(run.WaitForEchoOff(kReady)) << "the terminal still echoes";
  run.Type("typed secret\n");
  run.Type("\x04"); // Ctrl-D on an empty line ends the input
  const TerminalRun::Ending end = run.Finish(kEnd);
  EXPECT_EQ(end.completion.exitStatus, 0) << end.completion.err;
  EXPECT_EQ(end.screen, "");
  EXPECT_TRUE(SameSettings(run.Settings(), before));
  // The hint's line ends before the link's report, which starts a line of its own.
  EXPECT_TRUE(end.completion.err.starts_with(kHint + "\nopens 1 time(s), expires "))
      << end.completion.err;
  ASSERT_TRUE(end.completion.out.ends_with("\n")) << end.completion.out;
  const auto opened = openAsOtherSide(end.completion.out.substr(0, end.completion.out.size() - 1));
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->text, "typed secret\n");
}

TEST_F(Terminal, APassphraseIsTypedAtItsOwnPromptWithoutEcho) {
  TerminalRun run =
      start(sendArgs({"--passphrase-file", "/dev/tty"}), TerminalRun::Stdin::Pipe, "piped secret");
  const termios before = run.InitialSettings();
  ASSERT_TRUE(run.WaitForEchoOff(kReady)) << "the terminal still echoes";
  run.Type("pass word\r\n");
  const TerminalRun::Ending end = run.Finish(kEnd);
  EXPECT_EQ(end.completion.exitStatus, 0) << end.completion.err;
  // The prompt, and the line break that the hidden Enter did not show.
  EXPECT_EQ(end.screen, "passphrase: \r\n");
  EXPECT_TRUE(SameSettings(run.Settings(), before));
  EXPECT_FALSE(end.completion.err.contains(kHint)) << end.completion.err; // stdin is a pipe
  ASSERT_TRUE(end.completion.out.ends_with("\n")) << end.completion.out;
  const std::string link = end.completion.out.substr(0, end.completion.out.size() - 1);
  const Outcome got = cli({"get", link}, "", {{"LUMIVANE_PASSPHRASE", "pass word"}});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "piped secret");
}

TEST_F(Terminal, EndingTheProgramWhileItReadsRestoresTheTerminal) {
  struct Case {
    const char* why;
    Args args;
    TerminalRun::Stdin stdinFrom;
    std::string keys; // typed before the end
    int signal;       // sent unless the keys raise it (Ctrl-C, Ctrl-\\)
    std::string err;
    std::string screen;
  } cases[] = {
      {"Ctrl-C while the secret is typed", sendArgs(), TerminalRun::Stdin::Terminal, "half\x03",
       SIGINT, kHint, ""},
      {"Ctrl-\\ while the secret is typed", sendArgs(), TerminalRun::Stdin::Terminal, "half\x1c",
       SIGQUIT, kHint, ""},
      {"SIGTERM while the secret is typed", sendArgs(), TerminalRun::Stdin::Terminal, "half",
       SIGTERM, kHint, ""},
      {"SIGHUP while the secret is typed", sendArgs(), TerminalRun::Stdin::Terminal, "half", SIGHUP,
       kHint, ""},
      {"Ctrl-C at the passphrase prompt", sendArgs({"--passphrase-file", "/dev/tty"}),
       TerminalRun::Stdin::Pipe, "half\x03", SIGINT, "", "passphrase: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TerminalRun run = start(c.args, c.stdinFrom, "x");
    const termios before = run.InitialSettings();
    ASSERT_TRUE(run.WaitForEchoOff(kReady)) << "the terminal still echoes";
    run.Type(c.keys);
    if (!c.keys.ends_with('\x03') && !c.keys.ends_with('\x1c')) { // keys that raise one
      std::this_thread::sleep_for(100ms); // the keys reach the program before the signal
      run.Signal(c.signal);
    }
    const TerminalRun::Ending end = run.Finish(kEnd);
    EXPECT_EQ(end.completion.signal, c.signal);
    EXPECT_EQ(end.completion.out, "");
    EXPECT_EQ(end.completion.err, c.err);
    EXPECT_EQ(end.screen, c.screen);
    EXPECT_TRUE(SameSettings(run.Settings(), before));
    EXPECT_TRUE(service().Requests().empty());
  }
}

} // namespace
} // namespace lumivane::e2e
