#pragma once

#include <memory>
#include <openssl/types.h>
#include <string>

namespace lumivane::test {

// What a test certificate is made for; the defaults suit a service on loopback.
struct CertificateOptions {
  std::string Names = "IP:127.0.0.1,DNS:localhost"; // the subjectAltName entries
  long NotBeforeSeconds = -3600;                    // from now: an hour of slack for a skewed clock
  long NotAfterSeconds = 24 * 3600;                 // from now; below 0: already expired
  bool Rsa = false; // an RSA key in place of P-256, for key exchanges without a signature
  // The subject is O=Organization, CN=127.0.0.1: certificates of one organisation share the
  // subject hash, and so the name of their hash link.
  std::string Organization = "lumivane test";
};

// A fresh key and a self-signed certificate, with the certificate written as PEM to a temporary
// file (removed by the destructor) so that a client can trust it through SSL_CERT_FILE. The key
// stays in memory. Throws std::runtime_error when OpenSSL or the file system fails. Each
// instance is a different, unrelated certificate.
class TestCertificate {
public:
  explicit TestCertificate(const CertificateOptions& options = {});
  ~TestCertificate();
  TestCertificate(const TestCertificate&) = delete;
  TestCertificate& operator=(const TestCertificate&) = delete;

  const std::string& certFile() const { return certFile_; }
  X509* cert() const { return cert_.get(); }
  EVP_PKEY* key() const { return key_.get(); }

private:
  struct KeyFree {
    void operator()(EVP_PKEY* k) const;
  };
  struct CertFree {
    void operator()(X509* c) const;
  };

  std::unique_ptr<EVP_PKEY, KeyFree> key_;
  std::unique_ptr<X509, CertFree> cert_;
  std::string certFile_;
};

} // namespace lumivane::test
