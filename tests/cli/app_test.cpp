/*
 * Runs the built program as a child process and compares its standard output, standard error and
 * exit status with whole expected texts, not fragments. Table rows go through expectRun, which
 * starts a new process for each, so no state passes between them. Status 0 stands for help and
 * version, 2 for usage and parse errors, 1 for a command that started and failed. The last test
 * calls dispatch in this process instead, with in-memory streams, so that its input can throw.
 */
#include "cli/app.hpp"
#include "cli/listings.hpp"
#include "support/subprocess.hpp"

#include <gtest/gtest.h>
#include <new>

namespace lumivane::cli {
namespace {

using Args = std::vector<std::string>;

// Compared byte for byte, so a change to the program's usage text must be repeated here. The
// server macro has to be a string literal, since it is joined to its neighbours at compile time.
const std::string kUsage =
    "lumivane-cli: end-to-end encrypted one-time secrets\n"
    "\n"
    "  lumivane-cli send [flags] < secret       encrypt stdin, print the link\n"
    "  lumivane-cli send --file PATH [flags]    send a file (up to 128 KB)\n"
    "  lumivane-cli get LINK [-o FILE]          open a link (uses up one view)\n"
    "  lumivane-cli status LINK [--burn]        check a status link, or burn the secret\n"
    "\n"
    "Passphrase: --passphrase-file FILE, or LUMIVANE_PASSPHRASE (never a flag\n"
    "value, so it stays out of shell history and process lists).\n"
    "Server: --server URL or LUMIVANE_SERVER (default " LUMIVANE_DEFAULT_SERVER ").\n";

// Held as std::string so that an error line can be put in front with +, as in "bad flag syntax:
// ---ttl\n" + kSend.
const std::string kSend(test::kSendListing);
const std::string kGet(test::kGetListing);
const std::string kStatus(test::kStatusListing);

struct Case {
  Args args;
  std::string out;
  std::string err;
  int exitStatus;
};

// No input is passed, and the "nothing on stdin" row needs the child to find none.
void expectRun(const Case& c) {
  SCOPED_TRACE(::testing::PrintToString(c.args));
  const auto done = lumivane::test::RunProgram({.program = LUMIVANE_CLI_PATH, .args = c.args});
  // A program that could not be run leaves no result to read below. The assertion leaves only this
  // function, so the caller's loop goes on to its next row.
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(done->out, c.out);
  EXPECT_EQ(done->err, c.err);
  EXPECT_EQ(done->exitStatus, c.exitStatus);
}

// The first argument alone decides. Usage goes to standard error even when asked for, and only the
// status tells a request (0) from a mistake (2); the version goes to standard output. An empty
// argument counts as an unknown word.
TEST(Dispatch, WordsUsageAndVersion) {
  const Case cases[] = {
      {{}, "", kUsage, 2},
      {{"help"}, "", kUsage, 0},
      {{"-h"}, "", kUsage, 0},
      {{"--help", "send"}, "", kUsage, 0}, // later arguments are ignored
      {{"-help"}, "", kUsage, 2},          // one dash is not a help word
      {{"version"}, LUMIVANE_VERSION "\n", "", 0},
      {{"--version", "--nope"}, LUMIVANE_VERSION "\n", "", 0},
      {{"-version"}, "", kUsage, 2},
      {{"Send"}, "", kUsage, 2}, // letter case counts
      {{""}, "", kUsage, 2},
      {{"burn"}, "", kUsage, 2},
  };
  for (const Case& c : cases) {
    expectRun(c);
  }
}

// A parse error prints its message, then the command's listing. Flags are named with one dash
// however they were typed: --nope is reported as -nope. 9223372036854775808 is 2^63, one more than
// a signed 64-bit integer holds. In the escaping row the byte 0xff is not valid UTF-8 and is shown
// as \xff, while é is printable and stays.
TEST(Dispatch, CommandHelpAndParseErrors) {
  const Case cases[] = {
      {{"send", "-h"}, "", kSend, 0},
      {{"send", "--help", "--nope"}, "", kSend, 0},
      {{"send", "-help=anything"}, "", kSend, 0},
      {{"get", "--help"}, "", kGet, 0},
      {{"status", "-help=x"}, "", kStatus, 0},
      {{"status", "link", "-h"}, "", kStatus, 0}, // reordered: help may follow the link
      {{"send", "---ttl"}, "", "bad flag syntax: ---ttl\n" + kSend, 2},
      {{"send", "--=1h"}, "", "bad flag syntax: --=1h\n" + kSend, 2},
      {{"send", "--nope"}, "", "flag provided but not defined: -nope\n" + kSend, 2},
      {{"send", "--ttl"}, "", "flag needs an argument: -ttl\n" + kSend, 2},
      {{"get", "-o"}, "", "flag needs an argument: -o\n" + kGet, 2},
      {{"send", "-views", "many"},
       "",
       "invalid value \"many\" for flag -views: parse error\n" + kSend,
       2},
      {{"send", "--views=9223372036854775808"},
       "",
       "invalid value \"9223372036854775808\" for flag -views: value out of range\n" + kSend,
       2},
      {{"send", "--ttl", "1d"}, "", "invalid value \"1d\" for flag -ttl: parse error\n" + kSend, 2},
      // Odd bytes in a value come back escaped, never raw.
      {{"send", "--ttl", "\x1b[2J\xff\u00e9"},
       "",
       "invalid value \"\\x1b[2J\\xffé\" for flag -ttl: parse error\n" + kSend,
       2},
      {{"send", "--short=maybe"},
       "",
       "invalid boolean value \"maybe\" for -short: parse error\n" + kSend,
       2},
      {{"status", "link", "--burn=now"},
       "",
       "invalid boolean value \"now\" for -burn: parse error\n" + kStatus,
       2},
  };
  for (const Case& c : cases) {
    expectRun(c);
  }
}

// These arguments parse, so no listing follows the error and the status is 1, not 2. /dev/zero
// also guards against reading a whole file before checking its size: such a read would never
// finish.
TEST(Dispatch, CommandErrorIsOneLineWithStatusOne) {
  // Errors raised before any request, so no service is needed.
  const Case cases[] = {
      {{"send", "--ttl=1h", "-short"},
       "",
       "lumivane-cli: nothing on stdin (use --file to send a file)\n",
       1},
      {{"get", "link"}, "", "lumivane-cli: not a link\n", 1},
      // A device without end is read no further than a passphrase can be long.
      {{"send", "--passphrase-file", "/dev/zero"},
       "",
       "lumivane-cli: passphrase file /dev/zero is over 65536 bytes\n",
       1},
      {{"status", "link", "--burn"},
       "",
       "lumivane-cli: not a status link (https://host/st#...)\n",
       1},
  };
  for (const Case& c : cases) {
    expectRun(c);
  }
}

// Streams in memory whose input fails as a full memory does.
class OutOfMemoryInput final : public Input {
public:
  // Thrown, not returned as an error in the Result, so dispatch has to catch it.
  Result<SecretString> ReadUpTo(std::size_t, const Prompt&) override { throw std::bad_alloc(); }
  Result<SecretString> ReadLine(std::size_t, const Prompt&) override { throw std::bad_alloc(); }
};

class RecordedOutput final : public Output {
public:
  Status Write(BytesView bytes) override {
    text.append(bytes);
    return {};
  }
  std::string text;
};

// A plain send reads its secret from the input, which throws there. An exception that escaped
// dispatch would fail the test before the checks on the text.
TEST(Dispatch, RunningOutOfMemoryIsOneErrorLineWithStatusOne) {
  OutOfMemoryInput in;
  RecordedOutput out;
  RecordedOutput err;
  // The list starts at the command word; the program's own name is not in it.
  const Arguments args = {SecretString(std::string("send"))};
  EXPECT_EQ(dispatch(Console{in, out, err}, args), 1);
  EXPECT_EQ(out.text, "");
  EXPECT_EQ(err.text, "lumivane-cli: out of memory\n");
}

} // namespace
} // namespace lumivane::cli
