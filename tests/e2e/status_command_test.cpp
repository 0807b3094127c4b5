#include "e2e/cli_session.hpp"
#include "support/hostile_replies.hpp"

#include <set>

namespace lumivane::e2e {
namespace {

using namespace std::chrono_literals;

// 128 bits take 22 characters of 6 bits. The length matters: the same link with 43 characters is
// expected to be refused as incomplete.
const std::string kKey = std::string(22, 'A'); // url64 of 16 bytes

// Builds the whole expected output, so a missing, extra or reordered row fails the comparison.
// Labels are padded to 14 columns. An argument may also be a slot name such as {expires}, which
// the caller then resolves through Matches.
std::string table(const std::string& state, const std::string& views, const std::string& expires,
                  const std::string& first, const std::string& last) {
  return "state:        " + state + "\nviews left:   " + views + "\nexpires:      " + expires +
         "\nfirst opened: " + first + "\nlast opened:  " + last + "\n";
}

class StatusCommand : public CliSession {
protected:
  // Sends with --status and returns the send's outcome and the status link.
  std::pair<Outcome, std::string> sendWithStatus(const Args& args) {
    // The caller's options follow --status, so a test can add --views without repeating the rest.
    Args all = {"send", "--server", origin(), "--status"};
    all.insert(all.end(), args.begin(), args.end());
    Outcome sent = cli(all, "watched");
    EXPECT_EQ(sent.status, 0) << sent.err;
    const std::string label = "status (keep private): ";
    // The share link goes to standard output but the status link to standard error, behind this
    // label. A missing label is recorded as a failure and gives an empty link, because ASSERT
    // macros cannot be used in a function that returns a value.
    const auto at = sent.err.find(label);
    if (at == std::string::npos) {
      ADD_FAILURE() << sent.err;
      return {sent, ""};
    }
    // Takes everything up to the end of standard error, which works because the status link is the
    // last thing printed there.
    std::string link = sent.err.substr(at + label.size());
    link.pop_back(); // the line feed
    return {sent, link};
  }
};

TEST_F(StatusCommand, FollowsTheSecretFromSendingToBurning) {
  const auto [sent, statusLink] = sendWithStatus({"--views", "3"});
  const std::string shareLink = sent.out.substr(0, sent.out.size() - 1);
  // No lifetime is given to the send, so the expiry is expected 24 hours after the time it ran.
  const Slot expires{"{expires}", during(sent, 24h, rfc3339Utc)};

  Outcome shown = cli({"status", statusLink});
  EXPECT_EQ(shown.status, 0);
  EXPECT_TRUE(Matches(shown.out, table("unopened", "3 of 3", "{expires}", "—", "—"), {expires}));
  EXPECT_EQ(shown.err, "");

  const Outcome got = cli({"get", shareLink});
  ASSERT_EQ(got.err, "can be opened 2 more time(s)\n");
  // The opening time must fall within the run of this get, hence the offset of zero.
  const Slot opened{"{opened}", during(got, 0s, rfc3339Utc)};
  shown = cli({"status", statusLink});
  // One of three views is spent, and after a single read the first and last opening are the same
  // moment.
  EXPECT_TRUE(Matches(shown.out, table("opened", "2 of 3", "{expires}", "{opened}", "{opened}"),
                      {expires, opened}));

  // Burning takes the views from 2 to 0 but keeps the opening times. This reply is the last report
  // on the secret: the same status link fails from here on.
  shown = cli({"status", statusLink, "--burn"}); // --burn may follow the link
  EXPECT_EQ(shown.status, 0);
  EXPECT_TRUE(Matches(shown.out, table("burned", "0 of 3", "{expires}", "{opened}", "{opened}"),
                      {expires, opened}));
  EXPECT_EQ(service().Requests().back().Path, "/api/v1/status/burn");

  const std::pair<Args, std::string> gone[] = {
      {{"status", statusLink}, "lumivane-cli: not found or already viewed\n"},
      {{"status", "--burn", statusLink}, "lumivane-cli: not found or already viewed\n"},
      {{"get", shareLink}, "lumivane-cli: not found or already viewed\n"},
  };
  // Both links of a burned secret give the same message, and a second burn fails instead of
  // reporting success again.
  for (const auto& [args, err] : gone) {
    shown = cli(args);
    EXPECT_EQ(shown.status, 1);
    EXPECT_EQ(shown.out, "");
    EXPECT_EQ(shown.err, err);
  }
}

// As for get: "-" takes the status link from one line of standard input, blanks trimmed.
TEST_F(StatusCommand, ADashReadsTheLinkFromStdin) {
  const auto [sent, statusLink] = sendWithStatus({});
  const Slot expires{"{expires}", during(sent, 24h, rfc3339Utc)};
  Outcome shown = cli({"status", "-"}, statusLink + "\n");
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_TRUE(Matches(shown.out, table("unopened", "1 of 1", "{expires}", "—", "—"), {expires}));

  // A leading blank and a CRLF line end surround the link here, and the request must still carry
  // the bare link.
  shown = cli({"status", "-", "--burn"}, " " + statusLink + "\r\n");
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_TRUE(Matches(shown.out, table("burned", "0 of 1", "{expires}", "—", "—"), {expires}));
  EXPECT_EQ(service().Requests().back().Path, "/api/v1/status/burn");

  // Empty input is judged as an empty link, so it gets the message for a malformed one.
  shown = cli({"status", "-"}, "");
  EXPECT_EQ(shown.status, 1);
  EXPECT_EQ(shown.err, "lumivane-cli: not a status link (https://host/st#...)\n");
  // One byte over the limit: the size is reported, not the form of the link.
  shown = cli({"status", "-"}, std::string(4097, 'x'));
  EXPECT_EQ(shown.status, 1);
  EXPECT_EQ(shown.err, "lumivane-cli: link on stdin is over 4096 bytes\n");
  // The send, the status and the burn make three; the two refusals added none.
  EXPECT_EQ(service().Requests().size(), 3u);
}

TEST_F(StatusCommand, PrintsWhateverTheServiceReports) {
  // Nested as deep as a reply within the size limit allows: printed without copying or
  // recursing once per level, which would overflow the stack.
  const std::size_t depth = 200000;
  // 400,000 bytes of empty nested arrays. Arrays print with the same brackets, so this text is
  // both the JSON and its expected output, and using it in two fields keeps the reply at about
  // 800,000 bytes.
  const std::string deep = std::string(depth, '[') + std::string(depth, ']');
  // Values of any JSON type are printed, not refused. Array items are separated by blanks and
  // strings lose their quotes; object members are sorted, so {"b":false,"a":1e-7} gives
  // map[a:1e-07 b:false], and 1000000 becomes 1e+06.
  struct Case {
    std::string reply;
    std::string out;
  } cases[] = {
      {"{}", table("<nil>", "<nil> of <nil>", "—", "—", "—")},
      {R"({"state":null,"views_left":null,"expires_at":null,"first_opened_at":null})",
       table("<nil>", "<nil> of <nil>", "—", "—", "—")},
      // Only a missing or null value gets the dash; an empty text stays empty.
      {R"({"state":"opened","views_left":0,"max_views":3,"expires_at":"2026-12-23T10:00:00Z",)"
       R"("first_opened_at":"","last_opened_at":"2026-12-22T09:00:00Z"})",
       table("opened", "0 of 3", "2026-12-23T10:00:00Z", "", "2026-12-22T09:00:00Z")},
      {R"({"state":true,"views_left":2.5,"max_views":1000000,"expires_at":[1,"a",null],)"
       R"("first_opened_at":{"b":false,"a":1e-7},"extra":"ignored"})",
       table("true", "2.5 of 1e+06", "[1 a <nil>]", "map[a:1e-07 b:false]", "—")},
      {R"({"state":)" + deep + R"(,"first_opened_at":)" + deep + "}",
       table(deep, "<nil> of <nil>", "—", deep, "—")},
      // The service's text cannot forge a row or reach the terminal as escape sequences,
      // neither in a value nor in a key; UTF-8 stays as it is.
      {R"({"state":"burned\nviews left:   9 of 9","views_left":"\u001b[2J","max_views":"\u009b",)"
       R"("expires_at":["\r"],"first_opened_at":{"k\u0007":"\u007f"},"last_opened_at":"él"})",
       table(R"(burned\nviews left:   9 of 9)", R"(\x1b[2J of \u009b)", R"([\r])",
             R"(map[k\a:\x7f])", "él")},
  };
  for (const Case& c : cases) {
    // The deeply nested reply would otherwise flood the trace.
    SCOPED_TRACE(c.reply.substr(0, 200));
    service().Script("/api/v1/status", {.Body = c.reply});
    const Outcome shown = cli({"status", origin() + "/st#" + kKey});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, c.out);
  }
}

// A reply of 1 MiB made of small objects is read whole, its members in byte order, well
// within the time a run is given.
TEST_F(StatusCommand, ReadsAMebibyteOfSmallObjects) {
  const std::size_t members = 88000;
  const test::ScriptedReply reply = test::SmallObjectsStatusReply(members);
  // These two bounds keep the reply within 4096 bytes of the limit without passing it, so the test
  // stays meaningful if the member count or the limit changes.
  ASSERT_GT(reply.Body.size(), MaxResponseBytes - 4096);
  ASSERT_LE(reply.Body.size(), MaxResponseBytes);
  // The set sorts keys as bytes, not as numbers: k10 comes before k2.
  std::set<std::string> keys;
  for (std::size_t i = 0; i < members; ++i) {
    keys.insert("k" + std::to_string(i));
  }
  std::string state = "map[";
  for (const std::string& key : keys) {
    // "map[" is 4 characters long, so the first member gets no blank before it: map[k0:map[]
    // k1:map[] k10:map[] and so on.
    state += (state.size() > 4 ? " " : "") + key + ":map[]";
  }
  state += "]";
  service().Script("/api/v1/status", reply);
  const Outcome shown = cli({"status", origin() + "/st#" + kKey});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, table(state, "<nil> of <nil>", "—", "—", "—"));
}

TEST_F(StatusCommand, RefusalsComeBeforeAnyRequest) {
  const std::string notStatus = "lumivane-cli: not a status link (https://host/st#...)\n";
  const std::string usage = "lumivane-cli: usage: lumivane-cli status LINK [--burn]\n";
  // Two refusals are told apart. A wrong scheme, host or path, even a slash after /st, is not a
  // status link; a right path with a missing key or one of the wrong length is an incomplete one.
  const struct {
    Args args;
    std::string err;
  } cases[] = {
      {{"status"}, usage},
      {{"status", "a", "b"}, usage},
      {{"status", origin() + "/s#" + std::string(43, 'A')}, notStatus}, // a share link
      {{"status", origin() + "/st/#" + kKey}, notStatus},
      {{"status", origin() + "/st"}, "lumivane-cli: status link is incomplete\n"},
      {{"status", origin() + "/st#" + std::string(43, 'A')},
       "lumivane-cli: status link is incomplete\n"},
      // Taken exactly as given: white space is part of it.
      {{"status", " " + origin() + "/st#" + kKey}, notStatus},
      {{"status", origin() + "/st#" + kKey + "\n"}, notStatus},
      {{"status", "http:///st#" + kKey}, notStatus},
      {{"status", "st#" + kKey}, notStatus},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Outcome shown = cli(c.args);
    EXPECT_EQ(shown.status, 1);
    EXPECT_EQ(shown.out, "");
    EXPECT_EQ(shown.err, c.err);
  }
  EXPECT_TRUE(service().Requests().empty());
}

} // namespace
} // namespace lumivane::e2e
