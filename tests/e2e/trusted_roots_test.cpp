/*
 * Runs the command-line program against a test service that speaks TLS and checks which
 * environment settings let it accept the service's certificate. Each case gives `send` its own
 * environment and the one-byte message "x". A trusted case must exit with 0 and print a link that
 * begins with the service's origin; the others go to expectSendUnsent.
 */
#include "e2e/cli_session.hpp"
#include "support/root_store.hpp"
#include "support/test_certificate.hpp"

namespace lumivane::e2e {
namespace {

class TrustedRoots : public CliSession {
protected:
  TrustedRoots() : CliSession({.Tls = true}) {}
};

// SSL_CERT_FILE and SSL_CERT_DIR, alone and together, as the program reads them.
TEST_F(TrustedRoots, FromSslCertFileAndSslCertDir) {
  test::RootStore linked;
  linked.AddHashLink(service().certFile());
  // A root with no tie to the service. It stands in both the folder and the bundle of `other`, so
  // the mixed cases show that a source without the right root does not cancel the one that has it.
  test::TestCertificate unrelated({.Organization = "another test root"});
  test::RootStore other;
  other.AddHashLink(unrelated.certFile());
  const std::string otherBundle = other.AddBundle("other.crt", {unrelated.certFile()});

  struct Case {
    const char* name;
    Env env;
    bool trusted;
  } cases[] = {
      {"file", {{"SSL_CERT_FILE", service().certFile()}}, true},
      {"folder", {{"SSL_CERT_DIR", linked.dir()}}, true},
      {"file beside an unrelated folder",
       {{"SSL_CERT_FILE", service().certFile()}, {"SSL_CERT_DIR", other.dir()}},
       true},
      {"folder beside an unrelated file",
       {{"SSL_CERT_FILE", otherBundle}, {"SSL_CERT_DIR", linked.dir()}},
       true},
      // Neither names the service's root, nor do the system's.
      {"unrelated folder", {{"SSL_CERT_DIR", other.dir()}}, false},
      {"unrelated file", {{"SSL_CERT_FILE", otherBundle}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome sent = cli({"send", "--server", origin()}, "x", c.env);
    if (c.trusted) {
      EXPECT_EQ(sent.status, 0) << sent.err;
      EXPECT_TRUE(sent.out.starts_with(origin() + "/s#")) << sent.out;
    } else {
      expectSendUnsent(sent);
    }
  }
}

} // namespace
} // namespace lumivane::e2e
