/*
 * Runs the program in a terminal, types keys at it and checks what the person and the shell would
 * be left with. The tests share one order: start the program, wait until echo is off, type, let it
 * finish, then look at the screen, the terminal settings and any unread input. Standard output and
 * standard error are captured apart from the screen, so text on the screen was either echoed or
 * written to the terminal itself. Secrets and links are read from standard input, passphrases from
 * /dev/tty, and the tests cover success, refusal and death by a signal.
 */
#include "e2e/cli_session.hpp"
#include "support/emulator.hpp"
#include "support/terminal_run.hpp"

#include <csignal>
#include <thread>

namespace lumivane::e2e {
namespace {

using namespace std::chrono_literals;
using test::SameSettings;
using test::TerminalRun;

// Expected on standard error, not on the screen, unlike the passphrase prompts, which are written
// to the terminal.
const std::string kHint =
    "enter the secret, then Ctrl-D on an empty line (not shown as you type): ";
// How long a test waits for echo to go off, and below it for the program to end; generous, so that
// a slow machine does not fail a test.
constexpr auto kReady = 10s;
constexpr auto kEnd = 30s;

// The program started from a shell in a terminal of its own.
class Terminal : public CliSession {
protected:
  // With Stdin::Pipe the input is what the program reads on standard input, while keys typed still
  // go to the terminal. The time zone is fixed and the listed variables are cleared so that the
  // caller's environment does not change the output.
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
  // Keys typed before echo is off would show on the screen, so typing must wait for this. It is an
  // ASSERT because the rest of the test means nothing without it.
  ASSERT_TRUE(run.WaitForEchoOff(kReady)) << "the terminal still echoes";
  run.Type("typed secret\n");
  run.Type("\x04"); // Ctrl-D on an empty line ends the input
  const TerminalRun::Ending end = run.Finish(kEnd);
  EXPECT_EQ(end.completion.exitStatus, 0) << end.completion.err;
  // Neither the keys nor the hint may appear here.
  EXPECT_EQ(end.screen, "");
  EXPECT_TRUE(SameSettings(run.Settings(), before));
  // The hint's line ends before the link's report, which starts a line of its own.
  EXPECT_TRUE(end.completion.err.starts_with(kHint + "\nopens 1 time(s), expires "))
      << end.completion.err;
  // Guards the next step, which cuts off exactly this line feed to get the link.
  ASSERT_TRUE(end.completion.out.ends_with("\n")) << end.completion.out;
  const auto opened = openAsOtherSide(end.completion.out.substr(0, end.completion.out.size() - 1));
  ASSERT_TRUE(opened);
  // The line feed typed before Ctrl-D belongs to the secret and is kept.
  EXPECT_EQ(opened->text, "typed secret\n");
}

// The terminal's own line limit (4096 bytes) must not cut a pasted secret short.
TEST_F(Terminal, ALongPastedLineArrivesWhole) {
  TerminalRun run = start(sendArgs(), TerminalRun::Stdin::Terminal);
  ASSERT_TRUE(run.WaitForEchoOff(kReady)) << "the terminal still echoes";
  // 4999 characters and a line feed make 5000 bytes, past the 4096 the terminal would hold as one
  // line.
  const std::string line = std::string(4999, 'p') + "\n";
  run.Type(line);
  run.Type("\x04");
  const TerminalRun::Ending end = run.Finish(kEnd);
  EXPECT_EQ(end.completion.exitStatus, 0) << end.completion.err;
  EXPECT_EQ(end.screen, "");
  ASSERT_TRUE(end.completion.out.ends_with("\n")) << end.completion.out;
  const auto opened = openAsOtherSide(end.completion.out.substr(0, end.completion.out.size() - 1));
  ASSERT_TRUE(opened);
  // Compared first, so that a cut paste is reported by its length.
  EXPECT_EQ(opened->text.size(), line.size());
  EXPECT_TRUE(opened->text == line); // not printed: 5000 bytes
}

// The rest of a paste that is too long must not land on the shell's command line.
TEST_F(Terminal, AnOverlongPasteLeavesNothingForTheShell) {
  TerminalRun run = start(sendArgs(), TerminalRun::Stdin::Terminal);
  ASSERT_TRUE(run.WaitForEchoOff(kReady)) << "the terminal still echoes";
  // 25,577 bytes with the line feed, 1001 over the limit. No Ctrl-D follows: the program must give
  // up on size alone, without waiting for the end of input.
  run.Type(std::string(24576 + 1000, 'p') + "\n");
  const TerminalRun::Ending end = run.Finish(kEnd);
  EXPECT_EQ(end.completion.exitStatus, 1);
  EXPECT_EQ(end.completion.err,
            kHint + "\nlumivane-cli: text is over 24576 bytes; use --file for larger content\n");
  // The bytes past the limit were typed too and must be consumed before the program exits.
  // Comparing the size keeps a failure from printing the whole paste.
  EXPECT_EQ(run.PendingInput().size(), 0u);
  EXPECT_TRUE(service().Requests().empty());
}

// The secret comes through a pipe while the passphrase is typed, so the two inputs must not be
// mixed up.
TEST_F(Terminal, APassphraseIsTypedAtItsOwnPromptWithoutEchoTwiceForSend) {
  TerminalRun sending =
      start(sendArgs({"--passphrase-file", "/dev/tty"}), TerminalRun::Stdin::Pipe, "piped secret");
  const termios before = sending.InitialSettings();
  ASSERT_TRUE(sending.WaitForEchoOff(kReady)) << "the terminal still echoes";
  // Both answers are typed at once, before the second prompt may have appeared. What follows the
  // first Enter must therefore be kept for the second prompt, not thrown away between them.
  sending.Type("pass word\rpass word\r");
  const TerminalRun::Ending sent = sending.Finish(kEnd);
  EXPECT_EQ(sent.completion.exitStatus, 0) << sent.completion.err;
  // The prompts, and the line breaks that the hidden Enters did not show.
  EXPECT_EQ(sent.screen, "passphrase: \r\npassphrase (again): \r\n");
  EXPECT_TRUE(SameSettings(sending.Settings(), before));
  EXPECT_FALSE(sent.completion.err.contains(kHint)) << sent.completion.err; // stdin is a pipe
  ASSERT_TRUE(sent.completion.out.ends_with("\n")) << sent.completion.out;
  const std::string link = sent.completion.out.substr(0, sent.completion.out.size() - 1);

  // Reading asks once: a mistyped passphrase can be confirmed against nothing here, so a second
  // prompt would fail the screen check below.
  TerminalRun getting =
      start({"get", link, "--passphrase-file", "/dev/tty"}, TerminalRun::Stdin::Pipe);
  ASSERT_TRUE(getting.WaitForEchoOff(kReady)) << "the terminal still echoes";
  // A line feed ends the answer as the carriage return did for send. The secret opens, so both
  // runs arrived at the same passphrase.
  getting.Type("pass word\n");
  const TerminalRun::Ending got = getting.Finish(kEnd);
  EXPECT_EQ(got.completion.exitStatus, 0) << got.completion.err;
  EXPECT_EQ(got.screen, "passphrase: \r\n");
  EXPECT_EQ(got.completion.out, "piped secret");
}

// Someone who asked for a passphrase and typed none, or mistyped one, must not get a secret
// sealed without it or under it.
TEST_F(Terminal, ATypedPassphraseMustBeGivenAndConfirmed) {
  const std::string link = send("kept");
  // Counted after the send above, whose own request must not be mistaken for one made by the
  // cases.
  const std::size_t before = service().Requests().size();
  // The screen shows how far the program got. Enter or Ctrl-D alone stops it after the first
  // prompt; "pw\r\r" answers the first with pw and the second with nothing, so both prompts
  // appear. The get case has one prompt to refuse at.
  struct Case {
    const char* why;
    Args args;
    std::string keys;
    std::string err;
    std::string screen;
  } cases[] = {
      {"Enter alone", sendArgs({"--passphrase-file", "/dev/tty"}), "\r", "no passphrase was typed",
       "passphrase: \r\n"},
      {"Ctrl-D", sendArgs({"--passphrase-file", "/dev/tty"}), "\x04", "no passphrase was typed",
       "passphrase: \r\n"},
      {"Enter alone the second time", sendArgs({"--passphrase-file", "/dev/tty"}), "pw\r\r",
       "no passphrase was typed", "passphrase: \r\npassphrase (again): \r\n"},
      {"answers that differ", sendArgs({"--passphrase-file", "/dev/tty"}), "pass word\rpass wodr\r",
       "passphrases do not match", "passphrase: \r\npassphrase (again): \r\n"},
      {"get, Enter alone",
       {"get", link, "--passphrase-file", "/dev/tty"},
       "\r",
       "no passphrase was typed",
       "passphrase: \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The piped "x" gives the send cases a secret, so an empty standard input cannot be the cause
    // of the refusal.
    TerminalRun run = start(c.args, TerminalRun::Stdin::Pipe, "x");
    ASSERT_TRUE(run.WaitForEchoOff(kReady)) << "the terminal still echoes";
    run.Type(c.keys);
    const TerminalRun::Ending end = run.Finish(kEnd);
    EXPECT_EQ(end.completion.exitStatus, 1);
    EXPECT_EQ(end.completion.out, "");
    EXPECT_EQ(end.completion.err, "lumivane-cli: " + c.err + "\n");
    EXPECT_EQ(end.screen, c.screen);
  }
  // Nothing was stored by the send cases, and the get case did not spend the view of the link.
  EXPECT_EQ(service().Requests().size(), before);
}

TEST_F(Terminal, ALinkPastedAtTheTerminalIsAskedForAndNotEchoed) {
  const std::string link = send("the text");
  TerminalRun run = start({"get", "-"}, TerminalRun::Stdin::Terminal);
  ASSERT_TRUE(run.WaitForEchoOff(kReady)) << "the terminal still echoes";
  // One Enter completes a link; unlike a secret, it needs no Ctrl-D.
  run.Type(link + "\n");
  const TerminalRun::Ending end = run.Finish(kEnd);
  EXPECT_EQ(end.completion.exitStatus, 0) << end.completion.err;
  EXPECT_EQ(end.completion.out, "the text");
  // The hidden Enter shows no line break, so the program ends the hint's line itself before
  // reporting.
  EXPECT_EQ(end.completion.err, "paste the link, then Enter (not shown as you type): \n"
                                "deleted from the server\n");
  EXPECT_EQ(end.screen, "");
}

// Whatever ends the program while it reads, the terminal is as before, the line of the hint or
// prompt is ended, and nothing half typed is left for the shell to read as a command.
TEST_F(Terminal, EndingTheProgramWhileItReadsRestoresTheTerminal) {
  const std::string hintLine = kHint + "\n";
  // The cases cross what is being read with how the program is ended. Hints are expected in err
  // and passphrase prompts in screen, both with their line ended, since that is where each is
  // written.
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
       SIGINT, hintLine, ""},
      {"Ctrl-\\ while the secret is typed", sendArgs(), TerminalRun::Stdin::Terminal, "half\x1c",
       SIGQUIT, hintLine, ""},
      {"SIGTERM while the secret is typed", sendArgs(), TerminalRun::Stdin::Terminal, "half",
       SIGTERM, hintLine, ""},
      {"SIGHUP while the secret is typed", sendArgs(), TerminalRun::Stdin::Terminal, "half", SIGHUP,
       hintLine, ""},
      {"SIGUSR1 while the secret is typed", sendArgs(), TerminalRun::Stdin::Terminal, "half",
       SIGUSR1, hintLine, ""},
      {"SIGALRM while the secret is typed", sendArgs(), TerminalRun::Stdin::Terminal, "half",
       SIGALRM, hintLine, ""},
      {"SIGTERM while a link is pasted",
       {"get", "-"},
       TerminalRun::Stdin::Terminal,
       "https://",
       SIGTERM,
       "paste the link, then Enter (not shown as you type): \n",
       ""},
      {"Ctrl-C at the passphrase prompt", sendArgs({"--passphrase-file", "/dev/tty"}),
       TerminalRun::Stdin::Pipe, "half\x03", SIGINT, "", "passphrase: \r\n"},
      {"SIGTERM at the passphrase prompt", sendArgs({"--passphrase-file", "/dev/tty"}),
       TerminalRun::Stdin::Pipe, "hunter2", SIGTERM, "", "passphrase: \r\n"},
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
    // The program must die of the signal itself, not exit with a status, so that its parent sees
    // the real cause.
    EXPECT_EQ(end.completion.signal, c.signal);
    EXPECT_EQ(end.completion.out, "");
    EXPECT_EQ(test::WithoutEmulatorReport(end.completion.err), c.err);
    EXPECT_EQ(end.screen, c.screen);
    EXPECT_TRUE(SameSettings(run.Settings(), before));
    // Keys such as "half" were typed without Enter; left unread, they would become the start of
    // the shell's next command.
    EXPECT_EQ(run.PendingInput(), "");
    EXPECT_TRUE(service().Requests().empty());
  }
}

} // namespace
} // namespace lumivane::e2e
