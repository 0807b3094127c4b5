#include "service/http_transport.hpp"
#include "service/trust_roots.hpp"
#include "support/root_store.hpp"
#include "support/stand_in_service.hpp"
#include "support/test_certificate.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace lumivane {
namespace {

using test::RootStore;

constexpr const char* kBundle = "ca-certificates.crt";

TEST(ChooseTrustedRoots, FolderByLookupWhenItHasHashLinksElseTheBundle) {
  test::TestCertificate root;
  RootStore hashed; // as update-ca-certificates leaves /etc/ssl/certs
  hashed.AddHashLink(root.certFile());
  const std::string hashedBundle = hashed.AddBundle(kBundle, {root.certFile()});
  RootStore unhashed; // the bundle alone, beside files that are no hash links
  const std::string unhashedBundle = unhashed.AddBundle(kBundle, {root.certFile()});
  unhashed.AddBundle("README", {});
  const std::string missing = hashed.dir() + "/missing";
  const std::string envFile = "/env/roots.pem";
  const std::string envDir = "/env/roots";

  struct Case {
    const char* name;
    TrustedRoots fromEnv;
    TrustedRoots system;
    TrustedRoots want;
  } cases[] = {
      // Never the bundle beside the folder: OpenSSL would parse all of it up front.
      {"lookup", {}, {hashedBundle, hashed.dir()}, {std::nullopt, hashed.dir()}},
      {"no hash links", {}, {unhashedBundle, unhashed.dir()}, {unhashedBundle, std::nullopt}},
      {"no folder", {}, {hashedBundle, missing}, {hashedBundle, std::nullopt}},
      {"no built-in folder", {}, {hashedBundle, std::nullopt}, {hashedBundle, std::nullopt}},
      // Each variable replaces only its own half of the system's roots.
      {"SSL_CERT_FILE",
       {envFile, std::nullopt},
       {hashedBundle, hashed.dir()},
       {envFile, hashed.dir()}},
      {"SSL_CERT_DIR",
       {std::nullopt, envDir},
       {hashedBundle, hashed.dir()},
       {hashedBundle, envDir}},
      {"both", {envFile, envDir}, {hashedBundle, hashed.dir()}, {envFile, envDir}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TrustedRoots got = ChooseTrustedRoots(c.fromEnv, c.system);
    EXPECT_EQ(got.file, c.want.file);
    EXPECT_EQ(got.dir, c.want.dir);
  }
}

TEST(HasHashLinks, OnlyNamesThatOpenSslLooksUp) {
  struct Case {
    const char* name;
    bool link;
  } cases[] = {
      {"5ad8a5d6.0", true},           {"5ad8a5d6.12", true},
      {"5AD8A5D6.0", false},     // OpenSSL looks up lower-case hex only
      {"5ad8a5d6.r0", false},    // a revocation list
      {"5ad8a5d6.", false},      // no sequence number
      {"5ad8a5d.0", false},      // seven digits
      {"5ad8a5d6.0.pem", false}, // a file named after a link
      {"ca-certificates.crt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RootStore store;
    store.AddBundle(c.name, {});
    EXPECT_EQ(HasHashLinks(store.dir()), c.link);
  }
}

// A real handshake with the stand-in service over the roots as set: certificate checking
// is what it was, whichever half the roots come from.
class SetTrustedRootsTest : public ::testing::Test {
protected:
  CURLcode handshake(const TrustedRoots& roots, const std::string& host = "127.0.0.1") {
    CurlHandle handle(curl_easy_init());
    CURL* h = handle.get();
    const std::string port = service_.origin().substr(service_.origin().rfind(':') + 1);
    const std::string resolve = host + ":" + port + ":127.0.0.1";
    CurlList resolveList(curl_slist_append(nullptr, resolve.c_str()));
    const std::string url = "https://" + host + ":" + port + "/";
    EXPECT_TRUE(SetTrustedRoots(h, roots));
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_RESOLVE, resolveList.get());
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    return curl_easy_perform(h);
  }

  test::StandInService service_{{.Tls = true}};
  test::TestCertificate other_; // of the same subject name, so it shares the hash link name
  test::TestCertificate unrelated_{{.Organization = "another test root"}};
};

TEST_F(SetTrustedRootsTest, TrustsExactlyTheRootsSet) {
  RootStore linked;
  linked.AddHashLink(service_.certFile());
  RootStore linkedOther;
  linkedOther.AddHashLink(other_.certFile());
  const std::string bundle =
      linkedOther.AddBundle(kBundle, {other_.certFile(), service_.certFile()});
  const std::string otherBundle = linkedOther.AddBundle("other.crt", {other_.certFile()});
  const std::string unrelatedBundle =
      linkedOther.AddBundle("unrelated.crt", {unrelated_.certFile()});
  RootStore empty;

  struct Case {
    const char* name;
    TrustedRoots roots;
    CURLcode want;
  } cases[] = {
      {"looked up in the folder", {std::nullopt, linked.dir()}, CURLE_OK},
      {"read from the bundle", {bundle, std::nullopt}, CURLE_OK},
      // Set together, each half is used.
      {"file beside the folder", {bundle, empty.dir()}, CURLE_OK},
      {"folder beside the file", {unrelatedBundle, linked.dir()}, CURLE_OK},
      // The folder holds a link by that name, to a certificate with another key.
      {"another root in the folder",
       {std::nullopt, linkedOther.dir()},
       CURLE_PEER_FAILED_VERIFICATION},
      {"empty folder", {std::nullopt, empty.dir()}, CURLE_PEER_FAILED_VERIFICATION},
      {"another root in the bundle", {otherBundle, std::nullopt}, CURLE_PEER_FAILED_VERIFICATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(handshake(c.roots), c.want);
  }
  // The service's certificate names 127.0.0.1 and localhost only.
  EXPECT_EQ(handshake({std::nullopt, linked.dir()}, "wrong.test"), CURLE_PEER_FAILED_VERIFICATION);
}

} // namespace
} // namespace lumivane
