#include "e2e/cli_session.hpp"

#include <unistd.h>

namespace lumivane::e2e {
namespace {

class StandardStreams : public CliSession {};

// A file the program opens must never take the number of a closed stream and receive what was
// meant for that stream.
TEST_F(StandardStreams, AClosedStderrNeverLeaksIntoWhatIsWritten) {
  const std::string text = send("the secret");
  const Outcome toFile = cli({"get", text, "-o", "out.txt"}, "", {}, {.closedFds = {2}});
  EXPECT_EQ(toFile.status, 0);
  EXPECT_EQ(readFile("out.txt"), "the secret");

  writeFile("f.txt", "file content");
  const std::string file = send("", {"--file", path("f.txt")});
  enter("received");
  const Outcome saved = cli({"get", file}, "", {}, {.closedFds = {2}});
  EXPECT_EQ(saved.status, 0);
  EXPECT_EQ(readFile("f.txt"), "file content");
  EXPECT_EQ(names(), std::vector<std::string>{"f.txt"});
}

// What goes to a closed stdout is lost, so the command refuses before it costs a view or
// stores a secret; with -o naming a file stdout is not needed.
TEST_F(StandardStreams, AClosedStdoutIsRefusedBeforeAnyRequestUnlessOutputGoesToAFile) {
  const std::string link = send("kept");
  const std::size_t before = service().Requests().size();
  struct Case {
    const char* why;
    Args args;
    std::string err;
  } cases[] = {
      {"get to stdout", {"get", link}, "standard output is closed (use -o FILE)"},
      {"get -o -", {"get", link, "-o", "-"}, "standard output is closed (use -o FILE)"},
      {"send",
       {"send", "--server", origin()},
       "standard output is closed: nowhere to print the link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Outcome refused = cli(c.args, "x", {}, {.closedFds = {1}});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "lumivane-cli: " + c.err + "\n");
  }
  EXPECT_EQ(service().Requests().size(), before);

  const Outcome toFile = cli({"get", link, "-o", "out.txt"}, "", {}, {.closedFds = {1}});
  EXPECT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(readFile("out.txt"), "kept");
}

// A closed stream stands in as /dev/null: naming it with -o would write the secret there and
// spend the view, so the command refuses before the read as it does without -o.
TEST_F(StandardStreams, AClosedStreamNamedAsTheOutputIsRefusedBeforeTheView) {
  const std::string link = send("kept", {"--views", "3"});
  const std::size_t before = service().Requests().size();
  struct Case {
    const char* why;
    int closed;
    std::string output;
    std::string err; // empty where stderr is the closed one
  } cases[] = {
      {"/dev/stdout", 1, "/dev/stdout", "standard output is closed (use -o FILE)"},
      {"/dev/fd/1", 1, "/dev/fd/1", "standard output is closed (use -o FILE)"},
      {"/proc/self/fd/1", 1, "/proc/self/fd/1", "standard output is closed (use -o FILE)"},
      {"/dev/stdin", 0, "/dev/stdin", "standard input is closed (use -o FILE)"},
      {"/dev/stderr", 2, "/dev/stderr", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Outcome refused = cli({"get", link, "-o", c.output}, "", {}, {.closedFds = {c.closed}});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, c.err.empty() ? "" : "lumivane-cli: " + c.err + "\n");
  }
  EXPECT_EQ(service().Requests().size(), before);
  const Outcome opened = cli({"get", link, "-o", "/dev/stdout"});
  EXPECT_EQ(opened.out, "kept");
  EXPECT_EQ(opened.err, "can be opened 2 more time(s)\n");
}

// Read through its name (/dev/stdin), a closed stream's stand-in would be an empty file: sent
// as the file's content, or taken for an empty passphrase, which sends the secret without one.
TEST_F(StandardStreams, AClosedStreamNamedAsAnInputIsRefusedBeforeAnyRequest) {
  writeFile("f.txt", "file content");
  const std::string refusal = "lumivane-cli: open /dev/stdin: standard input is closed\n";
  struct Case {
    const char* why;
    Args args;
  } cases[] = {
      {"the file to send", {"send", "--server", origin(), "--file", "/dev/stdin"}},
      {"the passphrase of send",
       {"send", "--server", origin(), "--file", path("f.txt"), "--passphrase-file", "/dev/stdin"}},
      {"the passphrase of get",
       {"get", origin() + "/s#AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "--passphrase-file",
        "/dev/stdin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Outcome refused = cli(c.args, "", {}, {.closedFds = {0}});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, refusal);
  }
  EXPECT_TRUE(service().Requests().empty());
}

// A stdout opened for reading only (1<FILE) takes no write: the text or the link would be lost
// after the view is spent or the secret stored, so the command refuses before either.
TEST_F(StandardStreams, AReadOnlyStdoutIsRefusedBeforeAnyRequest) {
  const std::string link = send("kept");
  writeFile("in.txt", "");
  const std::size_t before = service().Requests().size();
  struct Case {
    const char* why;
    Args args;
    std::string err;
  } cases[] = {
      {"get to stdout", {"get", link}, "standard output is open for reading only (use -o FILE)"},
      {"send",
       {"send", "--server", origin()},
       "standard output is open for reading only: nowhere to print the link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    test::Invocation invocation{.program = "/bin/sh",
                                .args = {"-c", "exec \"$@\" 1<in.txt", "sh", LUMIVANE_CLI_PATH},
                                .input = "x",
                                .unsetEnv = kClearedVariables,
                                .directory = path("")};
    invocation.args.insert(invocation.args.end(), c.args.begin(), c.args.end());
    const auto done = test::RunProgram(invocation);
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(done->exitStatus, 1);
    EXPECT_EQ(done->err, "lumivane-cli: " + c.err + "\n");
  }
  EXPECT_EQ(service().Requests().size(), before);
  EXPECT_EQ(cli({"get", link}).out, "kept");
}

TEST_F(StandardStreams, AClosedStdinIsAnEmptyInput) {
  const Outcome sent = cli({"send", "--server", origin()}, "", {}, {.closedFds = {0}});
  EXPECT_EQ(sent.status, 1);
  EXPECT_EQ(sent.err, "lumivane-cli: nothing on stdin (use --file to send a file)\n");
  EXPECT_TRUE(service().Requests().empty());
}

TEST_F(StandardStreams, ALinkThatCannotBeWrittenIsAFailure) {
  const Outcome sent =
      cli({"send", "--server", origin(), "--status"}, "x", {}, {.stdoutFile = "/dev/full"});
  EXPECT_EQ(sent.status, 1);
  EXPECT_EQ(sent.err, "lumivane-cli: write /dev/stdout: No space left on device\n");
}

// "-o -" is standard output, for a text and for a file's bytes; "./-" is a file of that name.
TEST_F(StandardStreams, DashAsOutputIsStandardOutput) {
  const Outcome text = cli({"get", send("to stdout"), "-o", "-"});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out, "to stdout");
  EXPECT_EQ(text.err, "deleted from the server\n");

  writeFile("f.bin", std::string("bytes\0\xff", 7));
  const std::string fileLink = send("", {"--file", path("f.bin")});
  enter("received");
  const Outcome file = cli({"get", "-o", "-", fileLink});
  EXPECT_EQ(file.status, 0) << file.err;
  EXPECT_EQ(file.out, std::string("bytes\0\xff", 7));
  EXPECT_EQ(file.err, "deleted from the server\n");
  EXPECT_TRUE(names().empty());

  const Outcome named = cli({"get", send("to a file"), "-o", "./-"});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, "");
  EXPECT_EQ(readFile("-"), "to a file");
}

} // namespace
} // namespace lumivane::e2e
