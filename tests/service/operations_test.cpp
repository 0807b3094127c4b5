/*
 * These tests drive the client's Send, Get and Status against a loopback service and check both
 * what the caller gets back and what went over the wire. A test usually starts its own Loopback,
 * may script the next replies for a path, makes the call, then reads the recorded requests in the
 * order they arrived. Where no reply is scripted, the loopback service answers by itself, so a
 * secret stored by Send can be read, reported on and burned later in the same test. Links are
 * parsed again with the library's own functions to recover keys and ids for comparison.
 */
#include "envelope/envelope.hpp"
#include "envelope/keys.hpp"
#include "envelope/link.hpp"
#include "formats/base64.hpp"
#include "formats/url.hpp"
#include "service/operations.hpp"
#include "support/hostile_replies.hpp"
#include "support/loopback.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace lumivane::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kCreate = "/api/v1/secrets";
constexpr const char* kRead = "/api/v1/secrets/read";
constexpr const char* kStatusPath = "/api/v1/status";
constexpr const char* kBurnPath = "/api/v1/status/burn";
// A minimal successful create reply for tests that look at the request. Its max_views of 2
// deliberately has no tie to the 3 views that options() asks for by default.
constexpr const char* kAccepted = R"({"expires_at":"2026-12-22T10:00:00Z","max_views":2})";

// The defaults leave out the passphrase, the short link and the status link, so a test using them
// sends the smallest set of fields.
SendOptions options(std::chrono::nanoseconds ttl = 1h, std::int64_t views = 3) {
  return {.TTL = ttl, .Views = views};
}

// The status key of a status link.
Bytes statusKeyOf(const std::string& statusLink) {
  // A failed parse or decode is recorded as a test failure but does not stop the helper: it
  // carries on with an empty fragment or returns empty Bytes, so neither empty result is
  // dereferenced.
  auto url = ParseUrl(statusLink);
  EXPECT_TRUE(url) << ErrorText(url);
  auto key = DecodeUrl64(url ? url->fragment : "");
  EXPECT_TRUE(key) << ErrorText(key);
  return key ? *key : Bytes();
}

// The id that the service sees is a tag computed from the status key under a fixed label. The key
// itself stays in the link's fragment and the requests carry this id instead.
std::string statusIdOf(const std::string& statusLink) {
  return Tag(statusKeyOf(statusLink), StatusLabel);
}

// Compares the whole request body as text, so an extra field, a missing one, a different order or
// added whitespace fails the test. The cases switch the optional fields salt and status_id on and
// off.
TEST(Send, PostsExactlyTheKeysOfItsOptions) {
  struct Case {
    const char* name;
    SendOptions options;
  } cases[] = {
      {"plain", {.TTL = 1h, .Views = 5}},
      {"passphrase and status link", {.TTL = 5min, .Views = 1, .Passphrase = "pw", .Status = true}},
      {"short link with status link", {.TTL = 2h, .Views = 3, .Short = true, .Status = true}},
  };
  const std::string content(1500, 'c');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Loopback lo;
    auto sent = lo.client.Send(lo.deadline, content, c.options);
    ASSERT_TRUE(sent) << ErrorText(sent);
    auto link = ParseLink(sent->Link);
    ASSERT_TRUE(link) << ErrorText(link);
    // rfind with position 0 can match at the start and nowhere else, so this is a prefix test. On
    // a mismatch it yields npos instead of 0.
    EXPECT_EQ(sent->Link.rfind(lo.service.origin() + "/s#", 0), 0u) << sent->Link;
    EXPECT_EQ(link->NeedsPassphrase, !c.options.Passphrase.empty());
    EXPECT_EQ(link->Key.size(), c.options.Short ? 16u : 32u);
    EXPECT_EQ(sent->StatusLink.empty(), !c.options.Status);
    EXPECT_EQ(sent->MaxViews, c.options.Views);

    auto requests = lo.service.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Path, kCreate);
    ExpectExactHeaders(requests[0], lo.service.origin());
    // The random parts are taken from the body; the rest of its bytes are fixed.
    json sentBody = json::parse(requests[0].Body);
    // The body that was sent is rearranged into the reply a reader would get, so it can be
    // decrypted below. Without a passphrase the body has no salt and value() supplies an empty
    // string.
    ReadResponse stored{sentBody["ciphertext"], sentBody["iv"], sentBody.value("salt", ""), 0};
    // The id is derived again from the key in the returned link, which ties the link handed to the
    // caller to the secret that was posted. Fields are appended in alphabetical order, so a new
    // one must be put in its sorted place.
    std::string want = R"({"ciphertext":")" + stored.Ciphertext + R"(","id":")" +
                       DeriveID(link->Key.view()) + R"(","iv":")" + stored.IV +
                       R"(","max_views":)" + std::to_string(c.options.Views);
    if (!c.options.Passphrase.empty()) {
      want += R"(,"salt":")" + stored.Salt + "\"";
    }
    if (c.options.Status) {
      want += R"(,"status_id":")" + statusIdOf(sent->StatusLink) + "\"";
    }
    // The lifetime goes out as whole seconds: 5min becomes 300 and 2h becomes 7200.
    want +=
        R"(,"ttl_seconds":)" +
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(c.options.TTL).count()) +
        "}";
    EXPECT_EQ(requests[0].Body, want);
    // Comparing text cannot show that the ciphertext is right, since it was copied from the body
    // itself. Opening it with the link's key and the passphrase does.
    auto opened = Decrypt(stored, c.options.Passphrase, link->Key.view());
    ASSERT_TRUE(opened) << ErrorText(opened);
    EXPECT_EQ(*opened, content);
  }
}

// The first case is 5400 s + 30.9 s = 5430.9 s and goes out as 5430. Rounding to nearest would
// give 5431, and rounding down would turn -1.5 s into -2.
TEST(Send, CutsTheLifetimeTowardZero) {
  struct Case {
    std::chrono::nanoseconds ttl;
    std::string want;
  } cases[] = {
      {90min + 30900ms, R"(,"ttl_seconds":5430})"},
      {-1500ms, R"(,"ttl_seconds":-1})"}, // toward zero, not down
      {999ms, R"(,"ttl_seconds":0})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    Loopback lo;
    // The scripted 201 accepts whatever is posted, so the zero and negative lifetimes do not
    // depend on how the service would judge them.
    lo.service.Script(kCreate, {.Status = 201, .Body = kAccepted});
    auto sent = lo.client.Send(lo.deadline, "x", options(c.ttl));
    ASSERT_TRUE(sent) << ErrorText(sent);
    const std::string body = lo.service.Requests().at(0).Body;
    EXPECT_TRUE(body.ends_with(c.want)) << body;
  }
}

// The reply decides, not the request: options() asks for 3 views, yet a reply without max_views
// yields 0. A null or absent expiry yields kZeroTime, and an offset is converted to UTC, so
// 10:00+01:00 becomes 09:00.
TEST(Send, TakesExpiryAndViewsFromTheReply) {
  using std::chrono::sys_days;
  struct Case {
    std::string reply;
    std::string error;
    std::chrono::sys_seconds expiresAt;
    std::int64_t maxViews;
  } cases[] = {
      {R"({"expires_at":"2026-12-22T10:00:00+01:00","max_views":3})", "",
       sys_days{std::chrono::year{2026} / 12 / 22} + 9h, 3},
      {R"({"expires_at":null})", "", kZeroTime, 0},
      {"{}", "", kZeroTime, 0},
      // Accepted by the service, but no link comes back.
      {R"({"expires_at":"22 Dec 2026 10:00 UTC","max_views":3})",
       "server: bad response: json: time field expires_at: bad RFC 3339 time: ", kZeroTime, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    Loopback lo;
    lo.service.Script(kCreate, {.Status = 201, .Body = c.reply});
    auto sent = lo.client.Send(lo.deadline, "x", options());
    if (!c.error.empty()) {
      ASSERT_FALSE(sent);
      // Just the start of the message is compared, because more text follows the last colon.
      EXPECT_EQ(ErrorText(sent).rfind(c.error, 0), 0u) << ErrorText(sent);
      continue;
    }
    ASSERT_TRUE(sent) << ErrorText(sent);
    EXPECT_EQ(sent->ExpiresAt, c.expiresAt);
    EXPECT_EQ(sent->MaxViews, c.maxViews);
  }
}

TEST(Send, RetriesTwoConflictsWithFreshKeysAndOneStatusKey) {
  Loopback lo;
  // The trailing 2 makes this reply serve twice. The third attempt then reaches the service's
  // normal handling and is really stored, which the status call at the end relies on.
  lo.service.Script(kCreate, {.Status = 409, .Body = R"({"error":"id already exists"})"}, 2);
  auto sent = lo.client.Send(lo.deadline, "x", {.TTL = 1h, .Views = 1, .Status = true});
  ASSERT_TRUE(sent) << ErrorText(sent);

  auto requests = lo.service.Requests();
  ASSERT_EQ(requests.size(), 3u);
  std::vector<json> bodies;
  for (const auto& request : requests) {
    bodies.push_back(json::parse(request.Body));
  }
  auto link = ParseLink(sent->Link);
  ASSERT_TRUE(link) << ErrorText(link);
  // The link must carry the key of the third attempt. A link built from an earlier key would point
  // at an id the service refused.
  EXPECT_EQ(bodies[2]["id"], DeriveID(link->Key.view()));
  EXPECT_NE(bodies[0]["id"], bodies[1]["id"]);
  EXPECT_NE(bodies[1]["id"], bodies[2]["id"]);
  EXPECT_NE(bodies[0]["iv"], bodies[2]["iv"]);
  // The status key is kept across attempts, so its id is the same in the three bodies even though
  // the secret's id and iv change.
  for (const json& body : bodies) {
    EXPECT_EQ(body["status_id"], statusIdOf(sent->StatusLink));
  }
  // The status link made before the conflicts reaches the secret that was stored.
  auto status = lo.client.Status(lo.deadline, sent->StatusLink, false);
  ASSERT_TRUE(status) << ErrorText(status);
  EXPECT_EQ((*status)["state"], "unopened");
}

// Two conflicts are retried and the third is reported, so exactly three requests are made. When
// the last body is empty, the message falls back to the status phrase "Conflict".
TEST(Send, EndsWithTheThirdConflict) {
  struct Case {
    std::string third;
    std::string want;
  } cases[] = {
      {R"({"error":"taken again"})", "server: taken again (HTTP 409)"},
      {"", "server: Conflict (HTTP 409)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    Loopback lo;
    lo.service.Script(kCreate, {.Status = 409, .Body = R"({"error":"taken"})"}, 2);
    lo.service.Script(kCreate, {.Status = 409, .Body = c.third});
    auto sent = lo.client.Send(lo.deadline, "x", options());
    EXPECT_EQ(ErrorText(sent), c.want);
    EXPECT_EQ(lo.service.Requests().size(), 3u);
  }
}

// The first request goes out without a proof and is answered with a challenge; the second repeats
// it with the proof header. Equal bodies show that the secret was not sealed again in between,
// which would have changed its iv.
TEST(Send, AnswersTheServiceProofOfWork) {
  Loopback lo({.PowBits = 8});
  auto sent = lo.client.Send(lo.deadline, "x", options());
  ASSERT_TRUE(sent) << ErrorText(sent);
  auto requests = lo.service.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].HeaderCount(kPowHeader), 0u);
  EXPECT_EQ(requests[1].HeaderCount(kPowHeader), 1u);
  EXPECT_EQ(requests[0].Body, requests[1].Body);
}

TEST(Get, OpensTheLastViewAndThenFindsNothing) {
  Loopback lo;
  auto sent = lo.client.Send(lo.deadline, "the secret", options(1h, 1));
  ASSERT_TRUE(sent) << ErrorText(sent);
  auto link = ParseLink(sent->Link);
  ASSERT_TRUE(link) << ErrorText(link);

  GetResult got = lo.client.Get(lo.deadline, "", *link);
  EXPECT_EQ(ErrorText(got.outcome), "");
  EXPECT_EQ(got.plaintext, "the secret");
  EXPECT_EQ(got.viewsLeft, 0);
  auto requests = lo.service.Requests();
  // Request 0 is the create and request 1 the read. The read body holds the id alone, so the key
  // from the link does not travel.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].Path, kRead);
  EXPECT_EQ(requests[1].Body, R"({"id":")" + link->ID + "\"}");
  ExpectExactHeaders(requests[1], lo.service.origin());

  GetResult gone = lo.client.Get(lo.deadline, "", *link);
  ASSERT_FALSE(gone.outcome);
  EXPECT_TRUE(gone.outcome.error().Is(ErrorKind::NotFound));
  EXPECT_EQ(ErrorText(gone.outcome), "not found or already viewed");
}

// The service counts the view when it hands out the ciphertext, before the client tries to open
// it. One of 3 views is therefore gone and the caller must learn that 2 remain, although no
// plaintext comes back.
TEST(Get, AWrongPassphraseStillReportsTheViewsLeft) {
  Loopback lo;
  auto sent = lo.client.Send(lo.deadline, "x", {.TTL = 1h, .Views = 3, .Passphrase = "right"});
  ASSERT_TRUE(sent) << ErrorText(sent);
  auto link = ParseLink(sent->Link);
  ASSERT_TRUE(link) << ErrorText(link);
  GetResult got = lo.client.Get(lo.deadline, "wrong", *link);
  ASSERT_FALSE(got.outcome);
  EXPECT_TRUE(got.outcome.error().Is(ErrorKind::Decrypt));
  EXPECT_EQ(got.plaintext, "");
  EXPECT_EQ(got.viewsLeft, 2);
}

// Whoever holds a leaked ".p" link but not its passphrase can spend the view and store their
// own text under the same identifier, sealed under the bare key.
TEST(Get, APassphraseLinkOpensOnlyContentSealedWithAPassphrase) {
  const std::string key(32, 'k');
  const std::string fragment = EncodeUrl64(key);
  struct Case {
    const char* why;
    std::string mark;
    std::string passphrase;
    std::string want; // the error, or "" when the text opens
  } cases[] = {
      {"marked link, passphrase given", ".p", "pw", "could not decrypt: wrong link or passphrase"},
      {"unmarked link", "", "", ""},
      {"unmarked link, passphrase given anyway", "", "pw", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Loopback lo;
    // This reply has no salt, meaning its text was sealed under the bare key. With the ".p" mark
    // that must be refused even though the key fits; without the mark it opens, and a passphrase
    // given anyway is ignored.
    lo.service.Script(kRead, SaltlessReadReply(key, "planted", 2));
    auto link = ParseLink(lo.service.origin() + "/s#" + fragment + c.mark);
    ASSERT_TRUE(link) << ErrorText(link);
    GetResult got = lo.client.Get(lo.deadline, c.passphrase, *link);
    EXPECT_EQ(ErrorText(got.outcome), c.want);
    EXPECT_EQ(got.plaintext, c.want.empty() ? "planted" : "");
    EXPECT_EQ(got.viewsLeft, 2); // the view is spent either way
    if (!got.outcome) {
      EXPECT_TRUE(got.outcome.error().Is(ErrorKind::Decrypt));
    }
  }
}

TEST(Get, OtherRepliesAreErrorsAsTheyCame) {
  struct Case {
    int status;
    std::string body;
    std::string want;
  } cases[] = {
      {404, R"({"error":"gone"})", "not found or already viewed"}, // the server's text is not used
      {500, R"({"error":"down"})", "server: down (HTTP 500)"},
      {200, R"({"views_left":"1"})",
       "server: bad response: json: cannot read string into integer field views_left"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    Loopback lo;
    lo.service.Script(kRead, {.Status = c.status, .Body = c.body});
    // The link names another host, yet the request is found at the loopback service below: Get
    // uses the link's id and key and sends to the client's own service.
    auto link = ParseLink("https://h.example/s#" + EncodeUrl64(std::string(32, 'k')));
    ASSERT_TRUE(link) << ErrorText(link);
    GetResult got = lo.client.Get(lo.deadline, "", *link);
    EXPECT_EQ(ErrorText(got.outcome), c.want);
    EXPECT_EQ(got.viewsLeft, 0);
    // DeriveID(32 bytes of "k"), computed outside the code.
    EXPECT_EQ(lo.service.Requests().at(0).Body, R"({"id":"OVvXpPIo7YNC1lh10e5HzA"})");
  }
}

// The caller hears that the view is spent as soon as the successful reply arrives, before it is
// read and opened (a passphrase takes a while), so that nothing can end it meanwhile; a reply
// that spends no view says nothing.
TEST(Get, TellsWhenTheViewIsSpent) {
  const std::string key(32, 'k');
  struct Case {
    const char* why;
    std::vector<ScriptedReply> replies;
    int heard;
  } cases[] = {
      {"the reply", {SaltlessReadReply(key, "x", 0)}, 1},
      {"after a proof of work", {ChallengeReply("c", 0), SaltlessReadReply(key, "x", 0)}, 1},
      {"after a redirect",
       {ScriptedReply::Redirect(307, kRead), SaltlessReadReply(key, "x", 0)},
       1},
      {"a reply that does not open", {SaltlessReadReply(std::string(32, 'o'), "x", 0)}, 1},
      {"not found", {{.Status = 404}}, 0},
      {"a failing service", {{.Status = 503}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Loopback lo;
    // Replies are served in the order they are scripted, so a challenge or redirect comes first
    // and the sealed reply answers the follow-up request.
    for (const ScriptedReply& reply : c.replies) {
      lo.service.Script(kRead, reply);
    }
    auto link = ParseLink(lo.service.origin() + "/s#" + EncodeUrl64(key));
    ASSERT_TRUE(link) << ErrorText(link);
    int heard = 0;
    // The outcome is dropped on purpose, as some cases succeed and others fail. What counts is how
    // often the callback ran, which must be once even when the reply cannot be opened.
    static_cast<void>(lo.client.Get(lo.deadline, "", *link, [&] { ++heard; }));
    EXPECT_EQ(heard, c.heard);
  }
}

TEST(Status, ReportsAndBurnsThroughTheStatusId) {
  Loopback lo;
  auto sent = lo.client.Send(lo.deadline, "x", {.TTL = 1h, .Views = 3, .Status = true});
  ASSERT_TRUE(sent) << ErrorText(sent);
  EXPECT_EQ(sent->StatusLink.rfind(lo.service.origin() + "/st#", 0), 0u) << sent->StatusLink;

  auto status = lo.client.Status(lo.deadline, sent->StatusLink, false);
  ASSERT_TRUE(status) << ErrorText(status);
  EXPECT_EQ((*status)["state"], "unopened");
  EXPECT_EQ((*status)["views_left"], 3.0);
  // The last argument chooses between reporting (false) and burning (true). After a burn the same
  // link is answered with NotFound.
  auto burned = lo.client.Status(lo.deadline, sent->StatusLink, true);
  ASSERT_TRUE(burned) << ErrorText(burned);
  EXPECT_EQ((*burned)["state"], "burned");
  auto after = lo.client.Status(lo.deadline, sent->StatusLink, false);
  ASSERT_FALSE(after);
  EXPECT_TRUE(after.error().Is(ErrorKind::NotFound));

  auto requests = lo.service.Requests();
  ASSERT_EQ(requests.size(), 4u);
  const std::string body = R"({"id":")" + statusIdOf(sent->StatusLink) + "\"}";
  EXPECT_EQ(requests[1].Path, kStatusPath);
  EXPECT_EQ(requests[2].Path, kBurnPath);
  // Starts at 1 because request 0 is the create, which has a different body. The report, the burn
  // and the final report send the same body and differ in path.
  for (std::size_t i = 1; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].Body, body);
    ExpectExactHeaders(requests[i], lo.service.origin());
  }
}

// A status key is exactly 16 bytes, so even a 32-byte key, the size of a normal link key, is
// refused. Bytes of 0xfb encode in standard base64 to text with "+" and "/", which url64 does not
// have.
TEST(Status, AnIncompleteLinkSendsNothing) {
  Loopback lo;
  const std::string base = lo.service.origin() + "/st";
  struct Case {
    const char* why;
    std::string link;
  } cases[] = {
      {"a 32-byte key", base + "#" + EncodeUrl64(std::string(32, 'k'))},
      {"a 15-byte key", base + "#" + EncodeUrl64(std::string(15, 'k'))},
      {"no fragment", base},
      {"an empty fragment", base + "#"},
      {"not url64", base + "#" + EncodeStd64(std::string(16, '\xfb'))},
      {"padded", base + "#" + EncodeUrl64(std::string(16, 'k')) + "=="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ErrorText(lo.client.Status(lo.deadline, c.link, false)), "status link is incomplete");
  }
  // The cases share one Loopback, so an empty list proves that none of them reached the service.
  // It also lets the count below be exactly 1.
  EXPECT_TRUE(lo.service.Requests().empty());
  // Percent escapes in the fragment are resolved before decoding ("%61" is "a").
  const std::string key = EncodeUrl64(std::string(16, 'k'));
  // Guards the next step, which replaces the first character by "%61". The byte "k" is 0x6b, whose
  // top six bits are 26, and that is "a" in base64.
  ASSERT_EQ(key[0], 'a');
  auto status = lo.client.Status(lo.deadline, base + "#%61" + key.substr(1), false);
  ASSERT_FALSE(status);
  // NotFound is the good result here: the link was accepted and its id looked up, but no secret
  // was ever stored in this service.
  EXPECT_TRUE(status.error().Is(ErrorKind::NotFound)) << ErrorText(status);
  ASSERT_EQ(lo.service.Requests().size(), 1u);
  // Tag(16 bytes of "k", "lumivane/status v1"), computed outside the code.
  EXPECT_EQ(lo.service.Requests()[0].Body, R"({"id":"ictWKCh_kxNpycTkO8BROQ"})");
}

} // namespace
} // namespace lumivane::test
