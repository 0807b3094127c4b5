/*
 * Sends a secret with the program, opens the link it prints and checks that the content comes back
 * byte for byte, along with the exit status and the messages on stderr. Every get here depends on
 * a send that succeeded before it, since the link comes from that run. Opening uses up a view, so
 * a test that opens more than once asks for more views or sends again. The cases share the
 * fixture's service and its working directory, where passphrase files and outputs lie.
 */
#include "e2e/cli_session.hpp"

namespace lumivane::e2e {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// {expires} stays in the text as a placeholder; HasExpiry gets it together with the expected
// lifetime, as the time itself differs from run to run.
const std::string kOnce = "opens 1 time(s), expires {expires}\n";
const std::string kReminder = "send the passphrase through a different channel\n";
const std::string kDeleted = "deleted from the server\n";

class RoundTrip : public CliSession {};

TEST_F(RoundTrip, SendThenGetDeliversTheTextExactly) {
  writeFile("pass", "hunter2\r\n"); // the line ending is not part of the passphrase
  struct Case {
    std::string name;
    // A std::string, so that content may hold a zero byte: that case needs the s suffix on its
    // literal, as a plain one would end at the zero.
    std::string input;
    Args sendArgs;
    Env sendEnv;
    std::string sendErr;
    // Six bits a character without padding: 43 characters for a 32-byte key, 22 for the 16-byte
    // key of a short link. The mark adds two, giving 45 and 24.
    std::size_t fragmentLength; // url64 key, with ".p" for a passphrase
    Args getArgs;
    Env getEnv;
    std::string getErr;
    // Last, so that a row without --ttl can leave it out and expect the default of a day.
    std::chrono::seconds ttl = 24h;
  } cases[] = {
      {"plain text without a final line feed", "s3cr3t", {}, {}, kOnce, 43, {}, {}, kDeleted},
      {"bytes kept as they are",
       "line 1\r\nline 2\n\xe2\x82\xac\0tail\n"s,
       {},
       {},
       kOnce,
       43,
       {},
       {},
       kDeleted},
      {"formatted text comes back without its header",
       "{\"a\": 1}\n",
       {"--format", "json"},
       {},
       kOnce,
       43,
       {},
       {},
       kDeleted},
      {"format plaintext", "plain\n", {"--format=plaintext"}, {}, kOnce, 43, {}, {}, kDeleted},
      {"passphrase from a file",
       "with passphrase",
       {"--passphrase-file", "pass"},
       {},
       kOnce + kReminder,
       45,
       {"--passphrase-file", "pass"},
       {},
       kDeleted},
      {"passphrase from the environment, opened with the file",
       "with passphrase",
       {},
       {{"LUMIVANE_PASSPHRASE", "hunter2"}},
       kOnce + kReminder,
       45,
       {"--passphrase-file=pass"},
       {},
       kDeleted},
      {"passphrase from the file, opened with the environment",
       "with passphrase",
       {"-passphrase-file=pass"},
       {},
       kOnce + kReminder,
       45,
       {},
       {{"LUMIVANE_PASSPHRASE", "hunter2"}},
       kDeleted},
      {"short link", "short", {"--short"}, {}, kOnce, 22, {}, {}, kDeleted},
      {"short link with a passphrase",
       "short",
       {"-short", "--passphrase-file", "pass"},
       {},
       kOnce + kReminder,
       24,
       {"--passphrase-file", "pass"},
       {},
       kDeleted},
      {"three views",
       "thrice",
       {"--views", "3"},
       {},
       "opens 3 time(s), expires {expires}\n",
       43,
       {},
       {},
       "can be opened 2 more time(s)\n"},
      {"a lifetime of its own",
       "soon gone",
       {"--ttl=1h30m"},
       {},
       kOnce,
       43,
       {},
       {},
       kDeleted,
       90min},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Args send = {"send", "--server", origin()};
    send.insert(send.end(), c.sendArgs.begin(), c.sendArgs.end());
    const Outcome sent = cli(send, c.input, c.sendEnv);
    ASSERT_EQ(sent.status, 0) << sent.err;
    EXPECT_TRUE(HasExpiry(sent, sent.err, c.sendErr, c.ttl));
    const std::string prefix = origin() + "/s#";
    ASSERT_TRUE(sent.out.starts_with(prefix) && sent.out.ends_with("\n")) << sent.out;
    // The exact length shows that nothing but the key, its mark and one line feed follows the
    // prefix.
    EXPECT_EQ(sent.out.size(), prefix.size() + c.fragmentLength + 1) << sent.out;
    // The line feed belongs to the output and not to the link.
    const std::string link = sent.out.substr(0, sent.out.size() - 1);

    Args get = {"get", link};
    get.insert(get.end(), c.getArgs.begin(), c.getArgs.end()); // options after the link
    const Outcome got = cli(get, "", c.getEnv);
    EXPECT_EQ(got.status, 0);
    // Compared whole: neither a final line feed added to the output nor a format header left in it
    // would pass.
    EXPECT_EQ(got.out, c.input);
    EXPECT_EQ(got.err, c.getErr);
  }
}

TEST_F(RoundTrip, EachViewIsCountedUntilTheSecretIsUsedUp) {
  const std::string link = send("thrice", {"--views=3"});
  // The rows are successive openings of the same link, so their order matters: three views leave
  // 2, then 1, then none, and the fourth get fails with empty stdout.
  const struct {
    int status;
    std::string out, err;
  } views[] = {
      {0, "thrice", "can be opened 2 more time(s)\n"},
      {0, "thrice", "can be opened 1 more time(s)\n"},
      {0, "thrice", kDeleted}, // the last view: delivered, and the service has forgotten it
      {1, "", "lumivane-cli: not found or already viewed\n"},
  };
  for (const auto& v : views) {
    const Outcome got = cli({"get", link});
    EXPECT_EQ(got.status, v.status);
    EXPECT_EQ(got.out, v.out);
    EXPECT_EQ(got.err, v.err);
  }
}

// The mark tells that a passphrase is needed, but a link that lost it still opens when one is
// supplied.
TEST_F(RoundTrip, LinkWithoutTheMarkOpensWhenAPassphraseIsGivenAnyway) {
  const std::string link = send("salted", {}, {{"LUMIVANE_PASSPHRASE", "pw"}});
  ASSERT_TRUE(link.ends_with(".p"));
  // Drops the two characters of ".p" and leaves the key whole.
  const std::string unmarked = link.substr(0, link.size() - 2);
  const Outcome got = cli({"get", unmarked}, "", {{"LUMIVANE_PASSPHRASE", "pw"}});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "salted");
}

TEST_F(RoundTrip, TextGoesSilentlyToTheOutputFileWhichIsCreatedOrOverwritten) {
  // Longer than the 10 bytes written later, so that a file overwritten without being cut would
  // show its old tail.
  writeFile("existing.txt", "an older and much longer content");
  // Differs from the 0600 of a created file; otherwise a mode that was reset would go unnoticed.
  ASSERT_EQ(::chmod(path("existing.txt").c_str(), 0640), 0);
  const struct {
    std::string target;
    int mode; // created files are the owner's alone; an existing file keeps its mode
  } cases[] = {{"new.txt", 0600}, {"existing.txt", 0640}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // A fresh link for each target, as the single view of the last one is used up.
    const std::string link = send("to a file\n");
    const Outcome got = cli({"get", "-o", c.target, link});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, kDeleted);
    EXPECT_EQ(readFile(c.target), "to a file\n");
    EXPECT_EQ(mode(c.target), c.mode);
  }
}

} // namespace
} // namespace lumivane::e2e
