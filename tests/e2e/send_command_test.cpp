/*
 * Runs the send command and checks what it refuses, which server it picks and what it prints.
 * Stdout carries the share link alone; the expiry, the status link, the passphrase reminder and
 * errors go to stderr, so the tests cut links out of the two streams separately and often check
 * their exact length. Where a date or an error text must be known in advance, the reply is
 * scripted on the service before the command runs. Tests of early refusals look at the service's
 * request list afterwards, which must still be empty.
 */
#include "e2e/cli_session.hpp"
#include "formats/base64.hpp"
#include "support/closed_port.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace lumivane::e2e {
namespace {

using namespace std::chrono_literals;

class SendCommand : public CliSession {};

// Nothing reaches the service before the passphrase and the content are settled.
TEST_F(SendCommand, RefusalsComeBeforeAnyRequest) {
  // One byte over the limit of 131072, the smallest file that must be refused.
  writeFile("over.bin", std::string(131073, 'f'));
  writeFile("pass", "pw\n");
  {
    // A mistaken huge file is refused from its size alone.
    const int fd = ::open(path("huge.iso").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // Sets the length without writing data, so the file takes next to no disk space. 5 << 30 is
    // 5368709120, too large for an int, hence the off_t.
    ASSERT_EQ(::ftruncate(fd, off_t{5} << 30), 0);
    ::close(fd);
  }
  // A folder can be opened for reading and fails at the first read, which is why its message says
  // "read" and not "open".
  std::filesystem::create_directories(path("folder"));
  struct Case {
    Args args;
    std::string input;
    // Without the program's name and the line feed, which the loop adds.
    std::string err;
  } cases[] = {
      {{}, std::string(24577, 't'), "text is over 24576 bytes; use --file for larger content"},
      {{}, "", "nothing on stdin (use --file to send a file)"},
      {{"--format", "json"}, "", "nothing on stdin (use --file to send a file)"},
      {{"--file", "over.bin"}, "", "file is 131073 bytes; the limit is 131072"},
      {{"--file", "huge.iso"}, "", "file is 5368709120 bytes; the limit is 131072"},
      // A device that never ends: one byte past the limit is all that is read.
      {{"--file", "/dev/zero"}, "", "file is 131073 bytes; the limit is 131072"},
      {{"--file", "missing.txt"}, "text", "open missing.txt: No such file or directory"},
      {{"--file", "folder"}, "", "read folder: Is a directory"},
      // The passphrase is settled first.
      {{"--passphrase-file", "nopass"}, "", "open nopass: No such file or directory"},
      {{"--passphrase-file", "nopass", "--file", "missing.txt"},
       "",
       "open nopass: No such file or directory"},
      {{"--passphrase-file", "pass", "--file", "over.bin"},
       "",
       "file is 131073 bytes; the limit is 131072"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Args args = {"send", "--server", origin()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome sent = cli(args, c.input);
    EXPECT_EQ(sent.status, 1);
    EXPECT_EQ(sent.out, "");
    EXPECT_EQ(sent.err, "lumivane-cli: " + c.err + "\n");
  }
  // Looked at once after the loop: a request from any of the cases would still be in the list.
  EXPECT_TRUE(service().Requests().empty());
}

// The options after an operand would go unparsed: a passphrase file or a view count dropped
// without a word.
TEST_F(SendCommand, AnyOperandIsRefusedBeforeAnythingIsReadOrSent) {
  writeFile("pass", "pw\n");
  struct Case {
    Args args;
    // As the message quotes it: a tab shows as \t. "-" alone counts as an operand, and so does
    // whatever follows "--", even when it looks like an option.
    std::string operand;
  } cases[] = {
      {{"token.txt", "--views", "3"}, "\"token.txt\""},
      {{"--views", "3", "secret", "--passphrase-file", "pass"}, "\"secret\""},
      {{"--", "--views=3"}, "\"--views=3\""},
      {{"-"}, "\"-\""},
      {{"--short", "a\tb"}, "\"a\\tb\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Args args = {"send", "--server", origin()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // There is content on stdin, so an empty input cannot be the reason for the refusal.
    const Outcome sent = cli(args, "x");
    EXPECT_EQ(sent.status, 1);
    EXPECT_EQ(sent.out, "");
    EXPECT_EQ(sent.err, "lumivane-cli: usage: send takes no operand " + c.operand +
                            " (options come first; send a file with --file PATH)\n");
  }
  EXPECT_TRUE(service().Requests().empty());
}

// POSIX zone strings count westward, so a minus sign means ahead of UTC. 10:00 UTC becomes 15:30
// with -05:30, and with -14 it is midnight, which moves the weekday and the date on to Thursday
// the 24th.
TEST_F(SendCommand, ExpiryIsWrittenInTheLocalZone) {
  struct Case {
    std::string zone;
    std::string line;
  } cases[] = {
      {"UTC", "opens 3 time(s), expires Wed, 23 Dec 2026 10:00:00 UTC\n"},
      {"<+0530>-05:30", "opens 3 time(s), expires Wed, 23 Dec 2026 15:30:00 +0530\n"},
      {"XYZ-14", "opens 3 time(s), expires Thu, 24 Dec 2026 00:00:00 XYZ\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    // A fixed reply makes the whole line predictable. The 3 comes from the reply as well: the
    // command asks for no number of views.
    service().Script(
        "/api/v1/secrets",
        {.Status = 201, .Body = R"({"expires_at":"2026-12-23T10:00:00Z","max_views":3})"});
    const Outcome sent = cli({"send", "--server", origin()}, "x", {{"TZ", c.zone}});
    EXPECT_EQ(sent.status, 0);
    EXPECT_EQ(sent.err, c.line);
  }
}

TEST_F(SendCommand, StatusLinkAndPassphraseReminderFollowInOrder) {
  const Outcome sent =
      cli({"send", "--server", origin(), "--status"}, "x", {{"LUMIVANE_PASSPHRASE", "pw"}});
  ASSERT_EQ(sent.status, 0);
  const std::string label = "status (keep private): ";
  const auto at = sent.err.find(label);
  ASSERT_NE(at, std::string::npos) << sent.err;
  // Runs to the end of stderr and so includes the line feed. Anything printed after the status
  // link would make the length below wrong.
  const std::string statusLink = sent.err.substr(at + label.size());
  EXPECT_TRUE(statusLink.starts_with(origin() + "/st#"));
  // The 4 is for "/st#" and the 22 for the key in url64.
  EXPECT_EQ(statusLink.size(), origin().size() + 4 + 22 + 1) << statusLink; // 16-byte key, "\n"
  // The status link is random, so it is put back into the expected text as found; what is compared
  // is the order of the lines: expiry, reminder, status link.
  EXPECT_TRUE(HasExpiry(sent, sent.err,
                        "opens 1 time(s), expires {expires}\n"
                        "send the passphrase through a different channel\n" +
                            label + statusLink,
                        24h));
}

TEST_F(SendCommand, ServerComesFromTheOptionThenTheEnvironment) {
  // Nothing listens there, so a command that picked this server would fail and not pass by chance.
  const test::ClosedPort unused;
  const std::string elsewhere = unused.origin(); // must not be used
  struct Case {
    std::string why;
    Args args;
    Env env;
  } cases[] = {
      {"the option wins", {"--server", origin()}, {{"LUMIVANE_SERVER", elsewhere}}},
      {"an empty option falls back", {"--server="}, {{"LUMIVANE_SERVER", origin()}}},
      {"the environment alone", {}, {{"LUMIVANE_SERVER", origin() + "/"}}},
      {"trailing slashes are dropped", {"-server", origin() + "///"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Args args = {"send"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome sent = cli(args, "x", c.env);
    EXPECT_EQ(sent.status, 0) << sent.err;
    // The origin is followed directly by "/s#", so a slash kept from the option or the variable
    // would show here.
    EXPECT_TRUE(sent.out.starts_with(origin() + "/s#")) << sent.out;
  }
}

// Whoever receives a link must not get the service's password with it; the requests still
// log in with it, as libcurl does with user information.
TEST_F(SendCommand, LinksNeverCarryTheServicesCredentials) {
  const std::string host = origin().substr(std::string("http://").size());
  struct Case {
    // The colon is there even with no password: "deploy" alone is sent as "deploy:".
    std::string login; // as the requests send it, "USER:PASSWORD"
    Args args;
    Env env;
  } cases[] = {
      {"deploy:S3cretPw", {"--server", "http://deploy:S3cretPw@" + host}, {}},
      {"deploy:S3cretPw", {}, {{"LUMIVANE_SERVER", "http://deploy:S3cretPw@" + host + "/"}}},
      {"deploy:", {"--server", "http://deploy@" + host}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.login);
    Args args = {"send", "--status"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome sent = cli(args, "x", c.env);
    ASSERT_EQ(sent.status, 0) << sent.err;
    EXPECT_TRUE(sent.out.starts_with(origin() + "/s#")) << sent.out;
    // 3 for "/s#", 43 for the key and 1 for the line feed.
    EXPECT_EQ(sent.out.size(), origin().size() + 3 + 43 + 1) << sent.out;
    const std::string label = "status (keep private): " + origin() + "/st#";
    const auto at = sent.err.find(label);
    ASSERT_NE(at, std::string::npos) << sent.err;
    // Nothing may follow the status link, as no passphrase or other option adds to stderr after
    // it.
    EXPECT_EQ(sent.err.size(), at + label.size() + 22 + 1) << sent.err; // the key, "\n"
    EXPECT_EQ(sent.err.find("deploy"), std::string::npos) << sent.err;
    // Read before the get below, whose own request would then be the last in the list. Basic
    // authentication is the std64 form of "USER:PASSWORD".
    EXPECT_EQ(service().Requests().back().Header("Authorization"), "Basic " + EncodeStd64(c.login));
    // The link without the login must still open the secret.
    const Outcome got = cli({"get", sent.out.substr(0, sent.out.size() - 1)});
    EXPECT_EQ(got.out, "x");
  }
}

// An error line lands in terminals, logs and tickets: it names the service without its login.
TEST_F(SendCommand, ErrorsNeverShowTheServicesCredentials) {
  // Gives an address that refuses connections; the second and third cases change its scheme and
  // its port to fail for other reasons.
  const test::ClosedPort closed;
  const std::string host = closed.origin().substr(std::string("http://").size());
  struct Case {
    std::string why;
    std::string server;
    // Ends where the wording of the cause begins, so that the test does not depend on it.
    std::string prefix; // of the one error line
  } cases[] = {
      {"no connection", "http://deploy:S3cretPw@" + host,
       "lumivane-cli: post \"http://" + host + "/api/v1/secrets\": "},
      {"a scheme refused", "ftp://deploy:S3cretPw@" + host,
       "lumivane-cli: unsupported scheme in \"ftp://" + host + "\""},
      {"a port that does not parse", "http://deploy:S3cretPw@" + host + "x",
       "lumivane-cli: parse \"http://" + host + "x\": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Outcome sent = cli({"send", "--server", c.server}, "x");
    EXPECT_EQ(sent.status, 1);
    EXPECT_EQ(sent.out, "");
    EXPECT_TRUE(sent.err.starts_with(c.prefix)) << sent.err;
    EXPECT_EQ(sent.err.find("S3cretPw"), std::string::npos) << sent.err;
    // One line feed in all, so the cause neither adds a second line nor is missing its end.
    EXPECT_EQ(std::count(sent.err.begin(), sent.err.end(), '\n'), 1) << sent.err;
  }
}

// The status link goes to the terminal: a control character of the server's path shows
// escaped there, while the share link on stdout stays the link itself.
TEST_F(SendCommand, TheStatusLinkReachesStderrWithoutControls) {
  // In two literals because a hex escape takes every hex digit that follows: "\x9b2J" would read
  // the 2 as part of the number.
  const std::string prefix = std::string("/\xc2\x9b") + "2J"; // U+009B, then "2J"
  // The service must know the path with the raw bytes in it, since the prefix is part of the
  // address that the request goes to.
  service().Script(
      prefix + "/api/v1/secrets",
      {.Status = 201, .Body = R"({"expires_at":"2026-12-23T10:00:00Z","max_views":1})"});
  const Outcome sent = cli({"send", "--status", "--server", origin() + prefix}, "x");
  ASSERT_EQ(sent.status, 0) << sent.err;
  EXPECT_TRUE(sent.out.starts_with(origin() + prefix + "/s#")) << sent.out;
  const std::string label = "status (keep private): " + origin() + "/\\u009b2J/st#";
  const auto at = sent.err.find(label);
  ASSERT_NE(at, std::string::npos) << sent.err;
  EXPECT_EQ(sent.err.size(), at + label.size() + 22 + 1) << sent.err; // the key, "\n"
}

// The service's own message is passed on with its HTTP status, and stdout stays empty so that a
// script reading it cannot take anything for a link.
TEST_F(SendCommand, ServiceErrorsEndTheCommandWithoutALink) {
  service().Script("/api/v1/secrets",
                   {.Status = 400, .Body = R"({"error":"invalid ttl_seconds"})"});
  const Outcome sent = cli({"send", "--server", origin(), "--ttl=1s"}, "x");
  EXPECT_EQ(sent.status, 1);
  EXPECT_EQ(sent.out, "");
  EXPECT_EQ(sent.err, "lumivane-cli: server: invalid ttl_seconds (HTTP 400)\n");
}

TEST_F(SendCommand, AServiceErrorTextReachesTheTerminalAsOneHarmlessLine) {
  // Raw literals leave the escapes to the JSON parser, so the program receives real control
  // characters: line feed, escape, bell, carriage return and U+009B.
  service().Script("/api/v1/secrets",
                   {.Status = 500,
                    .Body = R"({"error":"first line\nsecond line \u001b[31mRED\u001b]0;title)"
                            R"(\u0007\r\u009b2J caf\u00e9"})"});
  const Outcome sent = cli({"send", "--server", origin()}, "x");
  EXPECT_EQ(sent.status, 1);
  EXPECT_EQ(sent.out, "");
  // Each control comes out as a visible escape, such as \x1b for the escape character and \a for
  // the bell, while the printable é is kept. The one real line feed is the one that ends the
  // message.
  EXPECT_EQ(sent.err, "lumivane-cli: server: first line\\nsecond line \\x1b[31mRED\\x1b]0;title"
                      "\\a\\r\\u009b2J café (HTTP 500)\n");
}

} // namespace
} // namespace lumivane::e2e
