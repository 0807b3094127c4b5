#include "formats/json_read.hpp"
#include "service/exchange.hpp"
#include "support/hostile_replies.hpp"
#include "support/library_wording.hpp"
#include "support/loopback.hpp"
#include "support/raw_http_server.hpp"
#include "support/test_certificate.hpp"
#include "support/tinyproxy.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace lumivane::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPath = "/api/v1/secrets/read";
const JsonRequest kBody = {{"id", "abc"}};
constexpr const char* kBodyBytes = R"({"id":"abc"})";

// A reply record that keeps the body it was given and reads it as a JSON object.
struct Capture {
  std::string body;
  bool called = false;

  ReplyReader reader() {
    return [this](std::string_view text) {
      called = true;
      body = text;
      auto map = ReadJsonMap(text);
      return map ? Status() : Status(std::unexpected(map.error()));
    };
  }
};

TEST(ClientNew, RemovesEveryTrailingSlash) {
  struct Case {
    std::string base;
    std::string want;
  } cases[] = {
      {"https://h.example", "https://h.example"},
      {"https://h.example/", "https://h.example"},
      {"https://h.example//", "https://h.example"},
      {"https://h.example/prefix///", "https://h.example/prefix"},
      {"/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    EXPECT_EQ(NewClient(c.base).BaseURL(), c.want);
  }
}

TEST(Post, SendsTheEncodedBodyWithExactlyItsHeaders) {
  Loopback lo;
  Client prefixed = NewClient(lo.service.origin() + "/prefix//");
  // Longer than libcurl's threshold for "Expect: 100-continue".
  const std::string longText(2000, 'x');
  const JsonRequest body = {{"b", "<&>"}, {"a", std::int64_t{-7}}, {"c", longText}};
  PostResult posted = prefixed.post(lo.deadline, "/api/v1/status", body, nullptr);
  EXPECT_EQ(posted.status, 404) << ErrorText(posted.outcome); // no such path: a plain concatenation

  auto requests = lo.service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Path, "/prefix/api/v1/status");
  EXPECT_EQ(requests[0].Body, R"({"a":-7,"b":"\u003c\u0026\u003e","c":")" + longText + "\"}");
  ExpectExactHeaders(requests[0], lo.service.origin());
}

TEST(Post, ChallengesThatCannotBeAnsweredAreErrorReplies) {
  struct Case {
    const char* why;
    std::string body;
    std::string want;
  } cases[] = {
      {"not JSON", "<html>slow down</html>", "server: Precondition Required (HTTP 428)"},
      {"no challenge", R"({"error":"e","pow":{"bits":1,"challenge":""}})", "server: e (HTTP 428)"},
      {"no pow", R"({"error":"e"})", "server: e (HTTP 428)"},
      {"fractional bits", R"({"error":"e","pow":{"bits":12.5,"challenge":"c"}})",
       "server: e (HTTP 428)"},
      {"bits not an integer literal", R"({"error":"e","pow":{"bits":12.0,"challenge":"c"}})",
       "server: e (HTTP 428)"},
      {"bits as a string", R"({"error":"e","pow":{"bits":"12","challenge":"c"}})",
       "server: e (HTTP 428)"},
      {"bits beyond int64", R"({"pow":{"bits":9223372036854775808,"challenge":"c"}})",
       "server: Precondition Required (HTTP 428)"},
      {"challenge not text", R"({"error":"e","pow":{"bits":1,"challenge":7}})",
       "server: e (HTTP 428)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Loopback lo;
    lo.service.Script(kPath, {.Status = 428, .Body = c.body});
    PostResult posted = lo.client.post(lo.deadline, kPath, kBody, nullptr);
    EXPECT_EQ(posted.status, 428);
    EXPECT_EQ(ErrorText(posted.outcome), c.want);
    EXPECT_EQ(lo.service.Requests().size(), 1u);
  }
}

TEST(Post, AnswersOneChallengeWithTheSameBodyBytes) {
  Loopback lo;
  lo.service.Script(kPath,
                    {.Status = 428, .Body = R"({"error":"e","pow":{"bits":8,"challenge":"abc"}})"});
  lo.service.Script(kPath, {.Status = 200, .Body = R"({"ok":true})"});
  Capture capture;
  PostResult posted = lo.client.post(lo.deadline, kPath, kBody, capture.reader());
  EXPECT_EQ(posted.status, 200);
  EXPECT_EQ(ErrorText(posted.outcome), "");
  EXPECT_EQ(capture.body, R"({"ok":true})");

  auto requests = lo.service.Requests();
  ASSERT_EQ(requests.size(), 2u);
  ExpectExactHeaders(requests[0], lo.service.origin());
  ExpectExactHeaders(requests[1], lo.service.origin(), FirstAnswer("abc", 8));
  EXPECT_EQ(requests[0].Body, kBodyBytes);
  EXPECT_EQ(requests[1].Body, kBodyBytes);
}

// The answer holds the challenge, so a hostile service could make the repeat carry header
// lines and a second request of its choosing. Only a tab among the control characters may
// stand in a header value.
TEST(Post, AChallengeWithControlCharactersIsNeverSent) {
  const std::string smuggle =
      "c\r\nX-Injected: 1\r\nContent-Length: 0\r\n\r\nPOST /smuggled HTTP/1.1\r\nHost: h\r\n\r\n";
  const std::string refused[] = {
      smuggle, "c\nX-Injected: 1", "c\rX", std::string("c\0d", 3), "c\x1f", "c\x7f"};
  for (const std::string& challenge : refused) {
    SCOPED_TRACE(::testing::PrintToString(challenge));
    Loopback lo;
    lo.service.Script(kPath, ChallengeReply(challenge, 0));
    PostResult posted = lo.client.post(lo.deadline, kPath, kBody, nullptr);
    EXPECT_EQ(posted.status, 0);
    EXPECT_EQ(ErrorText(posted.outcome),
              "post \"" + lo.service.origin() + kPath +
                  "\": invalid header field value for \"X-Lumivane-Pow\"");
    EXPECT_EQ(lo.service.Requests().size(), 1u);
  }

  Loopback lo;
  lo.service.Script(kPath, ChallengeReply("c\td\u00e9", 0));
  PostResult posted = lo.client.post(lo.deadline, kPath, kBody, nullptr);
  EXPECT_EQ(posted.status, 404) << ErrorText(posted.outcome); // the repeat met the real service
  auto requests = lo.service.Requests();
  ASSERT_EQ(requests.size(), 2u);
  ExpectExactHeaders(requests[1], lo.service.origin(), "c\td\u00e9.0");
}

TEST(Post, ASecondChallengeIsAnErrorReply) {
  struct Case {
    std::string second;
    std::string want;
  } cases[] = {
      {R"({"error":"still no","pow":{"bits":1,"challenge":"d"}})", "server: still no (HTTP 428)"},
      {"", "server: Precondition Required (HTTP 428)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    Loopback lo;
    lo.service.Script(kPath, {.Status = 428, .Body = R"({"pow":{"bits":1,"challenge":"c"}})"});
    lo.service.Script(kPath, {.Status = 428, .Body = c.second});
    PostResult posted = lo.client.post(lo.deadline, kPath, kBody, nullptr);
    EXPECT_EQ(posted.status, 428);
    EXPECT_EQ(ErrorText(posted.outcome), c.want);
    EXPECT_EQ(lo.service.Requests().size(), 2u);
  }
}

TEST(Post, ARepeatThatGetsNoReplyHasStatusZero) {
  struct Case {
    const char* why;
    int bits;
    bool repeatAnswered;
    std::size_t requests;
  } cases[] = {
      {"the repeat is never answered", 1, false, 2},
      {"the deadline passes while solving", 300, true, 1}, // 300 bits are never met
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Loopback lo;
    lo.service.Script(
        kPath, {.Status = 428,
                .Body = R"({"pow":{"bits":)" + std::to_string(c.bits) + R"(,"challenge":"c"}})"});
    lo.service.Script(kPath, {.NeverAnswer = !c.repeatAnswered});
    PostResult posted = lo.client.post(Deadline::After(500ms), kPath, kBody, nullptr);
    EXPECT_EQ(posted.status, 0);
    EXPECT_EQ(ErrorText(posted.outcome).rfind("post \"" + lo.service.origin() + kPath + "\": ", 0),
              0u)
        << ErrorText(posted.outcome);
    EXPECT_EQ(lo.service.Requests().size(), c.requests);
  }
}

TEST(Post, ErrorRepliesCarryTheServerTextOrTheReasonPhrase) {
  struct Case {
    int status;
    std::string body;
    std::string want;
  } cases[] = {
      {404, R"({"error":"secret not found"})", "server: secret not found (HTTP 404)"},
      {404, "", "server: Not Found (HTTP 404)"},
      {599, "", "server:  (HTTP 599)"}, // no standard reason phrase
      {500, "<html>oops</html>", "server: Internal Server Error (HTTP 500)"},
      {400, R"({"error":5})", "server: Bad Request (HTTP 400)"}, // not text: ignored
      {409, R"({"ERROR":"taken"})", "server: taken (HTTP 409)"},
      {300, "", "server: Multiple Choices (HTTP 300)"}, // no Location: not followed
      // The service's text stays on one line and sends no escape sequence to the terminal.
      {500, R"({"error":"a\nb \u001b[31mRED\u001b]0;title\u0007\r\u009b"})",
       R"(server: a\nb \x1b[31mRED\x1b]0;title\a\r\u009b (HTTP 500))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    Loopback lo;
    lo.service.Script(kPath, {.Status = c.status, .Body = c.body});
    Capture capture;
    PostResult posted = lo.client.post(lo.deadline, kPath, kBody, capture.reader());
    EXPECT_EQ(posted.status, c.status);
    EXPECT_EQ(ErrorText(posted.outcome), c.want);
    EXPECT_FALSE(capture.called);
  }
}

TEST(Post, SuccessfulRepliesAreReadIntoTheRecordWhenOneIsGiven) {
  struct Case {
    int status;
    std::string body;
    bool withRecord;
    std::string want;
  } cases[] = {
      {200, "", true, "server: bad response: json: unexpected end of input"},
      {201, R"({"a":1} x)", true,
       "server: bad response: json: unexpected text after the JSON value at offset 8"},
      {200, R"({"a":1})", true, ""},
      {200, "not json", false, ""}, // nobody reads it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Loopback lo;
    lo.service.Script(kPath, {.Status = c.status, .Body = c.body});
    Capture capture;
    PostResult posted =
        lo.client.post(lo.deadline, kPath, kBody, c.withRecord ? capture.reader() : nullptr);
    EXPECT_EQ(posted.status, c.status);
    EXPECT_EQ(ErrorText(posted.outcome), c.want);
  }
}

// A JSON object of exactly `size` bytes.
std::string jsonOfSize(std::size_t size) {
  return R"({"a":")" + std::string(size - 8, 'x') + "\"}";
}

TEST(Post, ReadsAtMostOneMebibyteOfTheDecodedReply) {
  struct Case {
    const char* why;
    std::string body;
    bool gzip;
    std::string want;
  } cases[] = {
      {"exactly the limit", jsonOfSize(MaxResponseBytes), false, ""},
      {"one byte over", jsonOfSize(MaxResponseBytes + 1), false,
       "server: bad response: json: unexpected end of input"},
      {"compressed", R"({"a":"b"})", true, ""},
      {"compressed to far less than the limit", jsonOfSize(2 * MaxResponseBytes), true,
       "server: bad response: json: unexpected end of input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Loopback lo;
    lo.service.Script(kPath, {.Body = c.body, .Gzip = c.gzip});
    Capture capture;
    PostResult posted = lo.client.post(lo.deadline, kPath, kBody, capture.reader());
    EXPECT_EQ(posted.status, 200);
    EXPECT_EQ(ErrorText(posted.outcome), c.want);
    EXPECT_EQ(capture.body, c.body.substr(0, MaxResponseBytes));
  }
}

TEST(Post, KeepsPostAndBodyOnlyAfter307And308) {
  struct Case {
    int status;
    std::string method;
    std::string body;
  } cases[] = {
      {307, "POST", kBodyBytes}, {308, "POST", kBodyBytes}, {301, "GET", ""},
      {302, "GET", ""},          {303, "GET", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    Loopback lo;
    lo.service.Script("/old", ScriptedReply::Redirect(c.status, kPath));
    lo.service.Script(kPath, {.Body = "{}"});
    PostResult posted = lo.client.post(lo.deadline, "/old", kBody, nullptr);
    EXPECT_EQ(posted.status, 200);
    EXPECT_EQ(ErrorText(posted.outcome), "");
    auto requests = lo.service.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].Path, kPath);
    EXPECT_EQ(requests[1].Method, c.method);
    EXPECT_EQ(requests[1].Body, c.body);
  }
}

TEST(Post, OtherRedirectStatusesAreTheReplyItself) {
  struct Case {
    int status;
    std::string want;
  } cases[] = {
      {300, "server: Multiple Choices (HTTP 300)"},
      {305, "server: Use Proxy (HTTP 305)"},
      {306, "server:  (HTTP 306)"}, // no reason phrase
      {399, "server:  (HTTP 399)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    Loopback lo;
    lo.service.Script("/old", ScriptedReply::Redirect(c.status, kPath));
    PostResult posted = lo.client.post(lo.deadline, "/old", kBody, nullptr);
    EXPECT_EQ(posted.status, c.status);
    EXPECT_EQ(ErrorText(posted.outcome), c.want);
    EXPECT_EQ(lo.service.Requests().size(), 1u); // the Location is never visited
  }
}

TEST(Post, FollowsNineRedirectsInARowButNotTen) {
  for (int redirects : {9, 10}) {
    SCOPED_TRACE(redirects);
    Loopback lo;
    lo.service.Script("/hop", ScriptedReply::Redirect(307, "/hop"), redirects);
    lo.service.Script("/hop", {.Body = "{}"});
    PostResult posted = lo.client.post(lo.deadline, "/hop", kBody, nullptr);
    if (redirects == 9) {
      EXPECT_EQ(posted.status, 200);
      EXPECT_EQ(ErrorText(posted.outcome), "");
    } else {
      EXPECT_EQ(posted.status, 0);
      EXPECT_EQ(ErrorText(posted.outcome),
                "post \"" + lo.service.origin() + "/hop\": Maximum (9) redirects followed");
    }
    EXPECT_EQ(lo.service.Requests().size(), 10u);
  }
}

TEST(Post, TheDeadlineEndsARequestThatGetsNoAnswer) {
  Loopback lo;
  lo.service.Script(kPath, {.NeverAnswer = true});
  PostResult posted = lo.client.post(Deadline::After(300ms), kPath, kBody, nullptr);
  EXPECT_EQ(posted.status, 0);
  const std::string where = "post \"" + lo.service.origin() + kPath + "\": ";
  EXPECT_EQ(ErrorText(posted.outcome).rfind(where + "Operation timed out after ", 0), 0u)
      << ErrorText(posted.outcome);

  // A deadline already passed sends nothing at all.
  PostResult late = lo.client.post(Deadline::After(0s), kPath, kBody, nullptr);
  EXPECT_EQ(late.status, 0);
  EXPECT_EQ(ErrorText(late.outcome), where + "deadline exceeded");
  EXPECT_EQ(lo.service.Requests().size(), 1u);
}

TEST(Post, SpeaksOnlyHttpAndHttps) {
  RawHttpServer elsewhere("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
  const std::string port = std::to_string(elsewhere.port());
  struct Case {
    std::string base;
    std::string path;
    std::string want; // the error after `post "URL": `
  } cases[] = {
      {"ftp://127.0.0.1:" + port, "/x", "unsupported protocol scheme \"ftp\""},
      {"FILE://localhost", "/etc/passwd", "unsupported protocol scheme \"FILE\""},
      {"127.0.0.1:" + port, "/x", "unsupported protocol scheme \"\""}, // none is guessed
      {"httpx://127.0.0.1:" + port, "/x", "unsupported protocol scheme \"httpx\""},
      {"htt://127.0.0.1:" + port, "/x", "unsupported protocol scheme \"htt\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    PostResult posted = NewClient(c.base).post(Deadline::After(10s), c.path, kBody, nullptr);
    EXPECT_EQ(posted.status, 0);
    EXPECT_EQ(ErrorText(posted.outcome), "post \"" + c.base + c.path + "\": " + c.want);
  }

  Loopback lo;
  lo.service.Script("/old", ScriptedReply::Redirect(307, "ftp://127.0.0.1:" + port + "/x"));
  PostResult redirected = lo.client.post(lo.deadline, "/old", kBody, nullptr);
  EXPECT_EQ(redirected.status, 0);
  EXPECT_TRUE(OursThenLibraryWords(
      ErrorText(redirected.outcome),
      "post \"" + lo.service.origin() + "/old\": ", {"Protocol \"ftp\"", "disabled"}));
  EXPECT_EQ(elsewhere.connections(), 0);
}

TEST(Post, TakesProxiesFromTheEnvironmentButReachesLoopbackDirectly) {
  RawHttpServer proxy("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
  ScopedEnv viaProxy("http_proxy", proxy.origin());
  ScopedEnv noExceptions("no_proxy", "");
  PostResult proxied =
      NewClient("http://service.invalid").post(Deadline::After(10s), kPath, kBody, nullptr);
  EXPECT_EQ(proxied.status, 200) << ErrorText(proxied.outcome);
  EXPECT_EQ(proxy.connections(), 1);

  for (const std::string host : {"127.0.0.1", "localhost", "[::ffff:127.0.0.1]"}) {
    SCOPED_TRACE(host);
    Loopback lo;
    const std::string origin =
        "http://" + host + lo.service.origin().substr(std::string_view("http://127.0.0.1").size());
    PostResult direct = NewClient(origin).post(lo.deadline, kPath, kBody, nullptr);
    EXPECT_EQ(direct.status, 404) << ErrorText(direct.outcome);
    EXPECT_EQ(lo.service.Requests().size(), 1u);
  }
  EXPECT_EQ(proxy.connections(), 1);
}

TEST(Post, ABodyCutShortIsReadAsFarAsItCame) {
  struct Case {
    std::string reply;
    long status;
    std::string want;
  } cases[] = {
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 100\r\n\r\n{\"error\":\"gone\"}", 404,
       "server: gone (HTTP 404)"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"a\":1}", 200, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    RawHttpServer server(c.reply);
    Capture capture;
    PostResult posted =
        NewClient(server.origin()).post(Deadline::After(10s), kPath, kBody, capture.reader());
    EXPECT_EQ(posted.status, c.status);
    EXPECT_EQ(ErrorText(posted.outcome), c.want);
  }
}

TEST(PostOverHttps, TrustsTheCertificateNamedBySslCertFile) {
  StandInService service({.Tls = true});
  ScopedEnv trust("SSL_CERT_FILE", service.certFile());
  Capture capture;
  PostResult posted =
      NewClient(service.origin())
          .post(Deadline::After(10s), "/api/v1/secrets/read", kBody, capture.reader());
  EXPECT_EQ(posted.status, 404);
  EXPECT_EQ(ErrorText(posted.outcome), "server: secret not found (HTTP 404)");
  auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  ExpectExactHeaders(requests[0], service.origin());
  EXPECT_EQ(requests[0].Body, kBodyBytes);
}

TEST(PostOverHttps, RefusesAnUntrustedCertificate) {
  StandInService service({.Tls = true});
  TestCertificate other;
  ScopedEnv trust("SSL_CERT_FILE", other.certFile());
  PostResult posted = NewClient(service.origin()).post(Deadline::After(10s), kPath, kBody, nullptr);
  EXPECT_EQ(posted.status, 0);
  EXPECT_EQ(ErrorText(posted.outcome), "post \"" + service.origin() + kPath +
                                           "\": SSL certificate problem: self-signed certificate");
  EXPECT_TRUE(service.Requests().empty());
}

TEST(PostOverHttps, RefusesServersWithoutTls12) {
  StandInService legacy({.Tls = true, .LegacyTlsOnly = true});
  ScopedEnv trust("SSL_CERT_FILE", legacy.certFile());
  PostResult posted = NewClient(legacy.origin()).post(Deadline::After(10s), kPath, kBody, nullptr);
  EXPECT_EQ(posted.status, 0);
  EXPECT_TRUE(OursThenLibraryWords(
      ErrorText(posted.outcome),
      "post \"" + legacy.origin() + kPath + "\": ", {"tlsv1 alert protocol version"}));
  EXPECT_TRUE(legacy.Requests().empty());
}

TEST(PostOverHttps, RefusesARedirectToPlainHttpBeforeSendingIt) {
  StandInService secure({.Tls = true});
  StandInService plain;
  ScopedEnv trust("SSL_CERT_FILE", secure.certFile());
  struct Case {
    const char* why;
    int status;
    std::string from; // the URL that redirects to plain http
  } cases[] = {
      {"the request itself", 307, "/old"},
      {"after a redirect within https", 301, "/next"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.from != "/old") {
      secure.Script("/old", ScriptedReply::Redirect(308, c.from));
    }
    secure.Script(c.from, ScriptedReply::Redirect(c.status, plain.origin() + kPath + "#frag"));
    PostResult posted =
        NewClient(secure.origin()).post(Deadline::After(10s), "/old", kBody, nullptr);
    EXPECT_EQ(posted.status, 0);
    EXPECT_EQ(ErrorText(posted.outcome),
              "post \"" + secure.origin() + "/old\": redirect from \"" + secure.origin() + c.from +
                  "\" to \"" + plain.origin() + kPath + "\" refused: it would drop https");
  }
  EXPECT_TRUE(plain.Requests().empty());
}

TEST(PostOverHttps, APlainHttpServiceMayRedirectToHttps) {
  StandInService secure({.Tls = true});
  StandInService plain;
  ScopedEnv trust("SSL_CERT_FILE", secure.certFile());
  plain.Script("/old", ScriptedReply::Redirect(308, secure.origin() + kPath));
  PostResult posted = NewClient(plain.origin()).post(Deadline::After(10s), "/old", kBody, nullptr);
  EXPECT_EQ(posted.status, 404);
  EXPECT_EQ(ErrorText(posted.outcome), "server: secret not found (HTTP 404)");
  auto requests = secure.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Body, kBodyBytes);
}

// The service under a name that is not loopback, so that the proxy rules send its requests to
// the proxy, which tunnels them to the service on loopback.
constexpr const char* kServiceName = "service.test";

struct Proxied {
  std::string origin; // the service's origin under kServiceName
  Client client;
};

Proxied proxied(const StandInService& service) {
  const std::string& real = service.origin();
  const std::string port = real.substr(real.rfind(':') + 1);
  const std::string origin = real.substr(0, real.find("://") + 3) + kServiceName + ":" + port;
  TransportOptions options{
      .ConnectTo = {std::string(kServiceName) + ":" + port + ":127.0.0.1:" + port}};
  return {origin, NewClient(origin, options)};
}

const CertificateOptions kServiceNameCertificate{.Names = std::string("DNS:") + kServiceName};

TEST(PostThroughAProxy, NoProxyNamesTheHostsReachedDirectly) {
  struct Case {
    const char* why;
    std::string lower, upper; // no_proxy and NO_PROXY; empty counts as unset
    int proxied;              // connections the proxy sees
  } cases[] = {
      {"no_proxy", kServiceName, "", 0},
      {"NO_PROXY", "", kServiceName, 0},
      {"one of a list", std::string("other.test, ") + kServiceName, "", 0},
      {"another host only", "other.test", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    RawHttpServer proxy("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
    StandInService service;
    ScopedEnv viaProxy("http_proxy", proxy.origin());
    ScopedEnv lower("no_proxy", c.lower);
    ScopedEnv upper("NO_PROXY", c.upper);
    Proxied named = proxied(service);
    PostResult posted = named.client.post(Deadline::After(10s), kPath, kBody, nullptr);
    EXPECT_EQ(proxy.connections(), c.proxied);
    if (!c.proxied) {
      EXPECT_EQ(posted.status, 404) << ErrorText(posted.outcome);
      EXPECT_EQ(service.Requests().size(), 1u);
    }
  }
}

TEST(PostThroughAProxy, TunnelsToTheServiceWithTheProxysLogin) {
  Tinyproxy proxy({.BasicAuth = "user secret"});
  StandInService service({.Tls = true, .Certificate = kServiceNameCertificate});
  ScopedEnv viaProxy("https_proxy", proxy.origin("user:secret"));
  ScopedEnv noExceptions("no_proxy", "");
  ScopedEnv trust("SSL_CERT_FILE", service.certFile());
  Proxied named = proxied(service);
  PostResult posted = named.client.post(Deadline::After(10s), kPath, kBody, nullptr);
  EXPECT_EQ(posted.status, 404);
  EXPECT_EQ(ErrorText(posted.outcome), "server: secret not found (HTTP 404)");
  auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  ExpectExactHeaders(requests[0], named.origin); // the proxy's login stays with the proxy
  EXPECT_EQ(requests[0].Body, kBodyBytes);
}

TEST(PostThroughAProxy, TunnelFailuresAreTransportFailures) {
  struct Case {
    const char* why;
    CertificateOptions certificate;
    TinyproxyOptions proxy;
    std::initializer_list<std::string_view> words; // libcurl's, after `post "URL": `
  } cases[] = {
      {"expired certificate",
       {.Names = kServiceNameCertificate.Names,
        .NotBeforeSeconds = -2 * 24 * 3600,
        .NotAfterSeconds = -24 * 3600},
       {},
       {"certificate has expired"}},
      {"certificate for another name",
       {.Names = "DNS:elsewhere.test"},
       {},
       {"no alternative certificate subject name", "'service.test'"}},
      {"the proxy wants a login",
       kServiceNameCertificate,
       {.BasicAuth = "user secret"},
       {"CONNECT tunnel failed", "407"}},
      {"the proxy refuses the port",
       kServiceNameCertificate,
       {.ConnectPorts = {443}},
       {"CONNECT tunnel failed", "403"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Tinyproxy proxy(c.proxy);
    StandInService service({.Tls = true, .Certificate = c.certificate});
    ScopedEnv viaProxy("https_proxy", proxy.origin());
    ScopedEnv noExceptions("no_proxy", "");
    ScopedEnv trust("SSL_CERT_FILE", service.certFile());
    Proxied named = proxied(service);
    Capture capture;
    PostResult posted = named.client.post(Deadline::After(10s), kPath, kBody, capture.reader());
    EXPECT_EQ(posted.status, 0);
    EXPECT_TRUE(OursThenLibraryWords(ErrorText(posted.outcome),
                                     "post \"" + named.origin + kPath + "\": ", c.words));
    EXPECT_FALSE(capture.called);
    EXPECT_TRUE(service.Requests().empty());
  }
}

TEST(PostThroughAProxy, APlainHttpProxysLoginDemandIsTheReply) {
  Tinyproxy proxy({.BasicAuth = "user secret"});
  ScopedEnv viaProxy("http_proxy", proxy.origin());
  ScopedEnv noExceptions("no_proxy", "");
  PostResult posted = NewClient(std::string("http://") + kServiceName)
                          .post(Deadline::After(10s), kPath, kBody, nullptr);
  EXPECT_EQ(posted.status, 407);
  EXPECT_EQ(ErrorText(posted.outcome), "server: Proxy Authentication Required (HTTP 407)");
}

} // namespace
} // namespace lumivane::test
