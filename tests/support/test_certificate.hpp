#pragma once

#include <memory>
#include <openssl/types.h>
#include <string>

namespace lumivane::test {

// A fresh P-256 key and a self-signed certificate for 127.0.0.1 and localhost, valid for a day,
// with the certificate written as PEM to a temporary file (removed by the destructor) so that a
// client can trust it through SSL_CERT_FILE. The key stays in memory. Throws std::runtime_error
// when OpenSSL or the file system fails. Each instance is a different, unrelated certificate;
// the subject is O=`organization`, CN=127.0.0.1.
class TestCertificate {
public:
  explicit TestCertificate(const std::string& organization = "lumivane test");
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
