#include "e2e/cli_session.hpp"
#include "support/library_wording.hpp"

#include <gmock/gmock.h>

namespace lumivane::e2e {
namespace {

using ::testing::AnyOf;
using namespace std::chrono_literals;

class Https : public CliSession {
protected:
  Https() : CliSession({.Tls = true}) {}
};

TEST_F(Https, RoundTripTrustingTheServicesCertificate) {
  const Env trust = {{"SSL_CERT_FILE", service().certFile()}};
  ASSERT_TRUE(origin().starts_with("https://"));
  const Outcome sent = cli({"send", "--server", origin(), "--status"}, "over tls", trust);
  ASSERT_EQ(sent.status, 0) << sent.err;
  const std::string link = sent.out.substr(0, sent.out.size() - 1);
  EXPECT_TRUE(link.starts_with(origin() + "/s#"));
  const std::string statusLink = sent.err.substr(sent.err.find(origin() + "/st#"));

  const Outcome shown = cli({"status", statusLink.substr(0, statusLink.size() - 1)}, "", trust);
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_TRUE(shown.out.starts_with("state:        unopened\nviews left:   1 of 1\n")) << shown.out;

  const Outcome got = cli({"get", link}, "", trust);
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "over tls");
  EXPECT_EQ(got.err, "deleted from the server\n");
}

TEST_F(Https, CertificateIsCheckedWithoutTrust) {
  const Outcome sent = cli({"send", "--server", origin()}, "x");
  expectSendUnsent(sent);
  EXPECT_TRUE(service().Requests().empty());
}

// An https service that sends its requests on to plain http would let anyone on the path
// read the identifiers and use up or burn the secret.
TEST_F(Https, ARedirectToPlainHttpIsRefusedBeforeAnythingIsSent) {
  const Env trust = {{"SSL_CERT_FILE", service().certFile()}};
  test::StandInService plain;
  const std::string key(43, 'A');
  struct Case {
    Args args;
    std::string path;
  } cases[] = {
      {{"send", "--server", origin()}, "/api/v1/secrets"},
      {{"get", origin() + "/s#" + key}, "/api/v1/secrets/read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    service().Script(c.path, test::ScriptedReply::Redirect(307, plain.origin() + c.path));
    const Outcome outcome = cli(c.args, "the secret", trust);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "lumivane-cli: post \"" + origin() + c.path + "\": redirect from \"" +
                               origin() + c.path + "\" to \"" + plain.origin() + c.path +
                               "\" refused: it would drop https\n");
  }
  EXPECT_TRUE(plain.Requests().empty());
}

// Bytes that would work the terminal (C0 and C1 controls, DEL), other than the line feed that
// ends the message: none may reach stderr.
bool holdsControls(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool c1 = byte == 0xc2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9f;
    if ((byte < 0x20 && byte != '\n') || byte == 0x7f || c1) {
      return true;
    }
  }
  return false;
}

// A Location, a link or libcurl's echo of what it was given may hold escape sequences that
// retitle the window, clear the screen or write the clipboard: messages show them escaped.
TEST_F(Https, MessagesShowOutsideTextEscaped) {
  const Env trust = {{"SSL_CERT_FILE", service().certFile()}};
  const std::string csi = "\xc2\x9b"; // U+009B, the one-byte form of ESC [
  const std::string hostile = "\x1b]52;c;cHduZWQ=\a\x1b]0;t\a" + csi + "2J\x7f";
  const std::string shown = R"(\x1b]52;c;cHduZWQ=\a\x1b]0;t\a\u009b2J\x7f)";
  const std::string c1Host = "a" + csi + "2J.example";
  struct Case {
    const char* why;
    Args args;
    std::string input;
    Env env;
    std::string err; // exactly, or its start when libcurl's words follow
    bool exact;
    std::string orErr = {}; // what a newer libcurl leads to instead, exactly
  } cases[] = {
      {"a Location that libcurl cannot parse comes back as the service sent it",
       {"send", "--server", origin()},
       "x",
       trust,
       "lumivane-cli: post \"" + origin() + "/api/v1/secrets\": redirect from \"" + origin() +
           "/api/v1/secrets\" to \"http://" + shown + "/s\" refused: it would drop https\n",
       true,
       // libcurl 8.14 (Debian 13) gives no redirect target then: the 307 is the reply.
       "lumivane-cli: server: Temporary Redirect (HTTP 307)\n"},
      {"a link read from stdin names a host with a C1 control",
       {"get", "-"},
       "https://" + c1Host + "/s#" + std::string(43, 'A') + "\n",
       {},
       "lumivane-cli: post \"https://a\\u009b2J.example/api/v1/secrets/read\": ",
       false},
      {"a status link names one",
       {"status", "https://" + c1Host + "/st#" + std::string(22, 'A')},
       "",
       {},
       "lumivane-cli: post \"https://a\\u009b2J.example/api/v1/status\": ",
       false},
      {"libcurl repeats a proxy setting it cannot read",
       {"send", "--server", "https://service.test"},
       "x",
       {{"https_proxy", "http://" + hostile}},
       "lumivane-cli: post \"https://service.test/api/v1/secrets\": ",
       false},
  };
  service().Script("/api/v1/secrets",
                   test::ScriptedReply::Redirect(307, "http://" + hostile + "/s"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Outcome outcome = cli(c.args, c.input, c.env);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    if (!c.orErr.empty()) {
      EXPECT_THAT(outcome.err, AnyOf(c.err, c.orErr));
    } else if (c.exact) {
      EXPECT_EQ(outcome.err, c.err);
    } else {
      EXPECT_TRUE(outcome.err.starts_with(c.err)) << outcome.err;
    }
    EXPECT_FALSE(holdsControls(outcome.err)) << outcome.err;
  }
}

class LegacyTls : public CliSession {
protected:
  LegacyTls() : CliSession({.Tls = true, .LegacyTlsOnly = true}) {}
};

TEST_F(LegacyTls, AServerWithoutTls12IsRefusedBeforeAnyRequest) {
  const Outcome sent =
      cli({"send", "--server", origin()}, "x", {{"SSL_CERT_FILE", service().certFile()}});
  EXPECT_EQ(sent.status, 1);
  EXPECT_EQ(sent.out, "");
  EXPECT_TRUE(test::OursThenLibraryWords(sent.err,
                                         "lumivane-cli: post \"" + origin() + "/api/v1/secrets\": ",
                                         {"tlsv1 alert protocol version"}, "\n"));
  EXPECT_TRUE(service().Requests().empty());
}

class Redirects : public CliSession {};

// Only 301, 302, 303, 307 and 308 lead elsewhere; the secret is not posted on after a 300 or a 305.
TEST_F(Redirects, OtherStatusesWithALocationAreTheReply) {
  test::StandInService elsewhere;
  struct Case {
    int status;
    std::string err;
  } cases[] = {
      {300, "lumivane-cli: server: Multiple Choices (HTTP 300)\n"},
      {305, "lumivane-cli: server: Use Proxy (HTTP 305)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    service().Script("/api/v1/secrets", test::ScriptedReply::Redirect(
                                            c.status, elsewhere.origin() + "/api/v1/secrets"));
    const Outcome sent = cli({"send", "--server", origin()}, "x");
    EXPECT_EQ(sent.status, 1);
    EXPECT_EQ(sent.out, "");
    EXPECT_EQ(sent.err, c.err);
  }
  EXPECT_TRUE(elsewhere.Requests().empty());
}

class Schemes : public CliSession {};

// A link is outside input: whatever it names, only http and https are spoken, and any other
// scheme is refused before a connection is made.
TEST_F(Schemes, OnlyHttpAndHttpsAreSpoken) {
  const std::string host = origin().substr(std::string("http://").size());
  const std::string key = std::string(43, 'A');
  struct Case {
    Args args;
    Env env;
    std::string err;
  } cases[] = {
      {{"send", "--server", "ftp://" + host},
       {},
       "unsupported scheme in \"ftp://" + host + "\" (use http:// or https://)"},
      {{"send"},
       {{"LUMIVANE_SERVER", "file:///etc/passwd"}},
       "unsupported scheme in \"file:///etc/passwd\" (use http:// or https://)"},
      // Without a scheme the host would be read as one.
      {{"send", "--server", "localhost:8080"},
       {},
       "unsupported scheme in \"localhost:8080\" (use http:// or https://)"},
      {{"send", "--server", "https://"}, {}, "no host in \"https://\""},
      // The key in the fragment is never repeated.
      {{"get", "gopher://" + host + "/s#" + key},
       {},
       "unsupported scheme in \"gopher://" + host + "\" (use http:// or https://)"},
      {{"get", "FTP://" + host + "/s/" + std::string(22, 'B') + "#" + key},
       {},
       "unsupported scheme in \"ftp://" + host + "\" (use http:// or https://)"},
      {{"status", "ftp://" + host + "/st#" + std::string(22, 'A')},
       {},
       "unsupported scheme in \"ftp://" + host + "\" (use http:// or https://)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Outcome outcome = cli(c.args, "secret", c.env);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "lumivane-cli: " + c.err + "\n");
  }
  EXPECT_TRUE(service().Requests().empty());
}

TEST_F(Schemes, RedirectsToOtherSchemesAreNotFollowed) {
  const std::string targets[] = {"ftp://127.0.0.1:9/x", "file:///etc/passwd"};
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    service().Script("/api/v1/secrets", test::ScriptedReply::Redirect(307, target));
    const Outcome sent = cli({"send", "--server", origin()}, "x");
    expectSendUnsent(sent);
  }
}

} // namespace
} // namespace lumivane::e2e
