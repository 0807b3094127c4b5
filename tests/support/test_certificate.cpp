/*
 * Makes a key and a self-signed X.509 certificate in memory with OpenSSL and writes the
 * certificate, without its key, to a temporary PEM file. The constructor does all the work in an
 * order that matters: the key identifiers are computed from a public key already set, and the
 * signature comes last because it covers every field before it. Each result passes through one
 * check that turns failure into an exception, so a finished object has its key, certificate and
 * file.
 */
#include "support/test_certificate.hpp"

#include <cstdio>
#include <cstdlib>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <unistd.h>

namespace lumivane::test {
namespace {

// A random value below 2^63 keeps the sign bit of eight bytes clear, so the serial is encoded in
// at most eight bytes.
constexpr int kSerialBits = 63;
constexpr unsigned kRsaBits = 2048;

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
struct ExtFree {
  void operator()(X509_EXTENSION* e) const { X509_EXTENSION_free(e); }
};

void check(bool ok, const char* what) {
  if (!ok) {
    throw std::runtime_error(std::string("test certificate: ") + what + " failed");
  }
}

// Parses `value` in the syntax of OpenSSL's configuration files. X509_add_ext stores a copy, so
// `ext` still owns and frees its own object.
void addExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate stands as both issuer and subject, which lets the key identifier extensions
  // find their key in it.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, ExtFree> ext(
      X509V3_EXT_conf_nid(nullptr, &ctx, nid, const_cast<char*>(value)));
  check(ext != nullptr, "X509V3_EXT_conf_nid");
  check(X509_add_ext(cert, ext.get(), -1) == 1, "X509_add_ext");
}

// Certificates made with the same Organization have the same issuer name, so the random serial is
// what distinguishes them.
void setSerial(X509* cert) {
  std::unique_ptr<BIGNUM, BnFree> serial(BN_new());
  check(serial != nullptr, "BN_new");
  check(BN_rand(serial.get(), kSerialBits, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1, "BN_rand");
  check(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert)) != nullptr,
        "BN_to_ASN1_INTEGER");
}

std::string pem(X509* cert) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  check(bio != nullptr && PEM_write_bio_X509(bio.get(), cert) == 1, "PEM_write_bio_X509");
  char* data = nullptr;
  // `data` points into the BIO's own buffer, so the text is copied before `bio` is freed on
  // return.
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

std::string writeTempFile(const std::string& text) {
  const char* dir = std::getenv("TMPDIR");
  std::string path =
      std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/lumivane-test-cert-XXXXXX.pem";
  // The 4 is the length of ".pem", which stays in place while the six X before it are overwritten
  // in `path`.
  int fd = mkstemps(path.data(), 4);
  check(fd >= 0, "mkstemps");
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // close() stands first in the expression so that the descriptor is released even after a short
  // write.
  ok = close(fd) == 0 && ok;
  // Removed before the check throws: the constructor would not finish, so no destructor would
  // delete the file.
  if (!ok) {
    std::remove(path.c_str());
  }
  check(ok, "writing the certificate file");
  return path;
}

} // namespace

// Defined here because the header sees only OpenSSL's forward declarations.
void TestCertificate::KeyFree::operator()(EVP_PKEY* k) const {
  EVP_PKEY_free(k);
}
void TestCertificate::CertFree::operator()(X509* c) const {
  X509_free(c);
}

TestCertificate::TestCertificate(const CertificateOptions& options) {
  key_.reset(options.Rsa ? EVP_RSA_gen(kRsaBits) : EVP_EC_gen("P-256"));
  check(key_ != nullptr, "generating the key");
  cert_.reset(X509_new());
  X509* cert = cert_.get();
  check(cert != nullptr, "X509_new");
  check(X509_set_version(cert, X509_VERSION_3) == 1, "X509_set_version");
  setSerial(cert);
  // Both offsets count from now: the defaults, -3600 and 86400, give a window of 25 hours.
  check(X509_gmtime_adj(X509_getm_notBefore(cert), options.NotBeforeSeconds) != nullptr &&
            X509_gmtime_adj(X509_getm_notAfter(cert), options.NotAfterSeconds) != nullptr,
        "X509_gmtime_adj");
  // This pointer belongs to the certificate, so adding entries edits its subject directly.
  X509_NAME* name = X509_get_subject_name(cert);
  check(X509_NAME_add_entry_by_txt(
            name, "O", MBSTRING_ASC,
            reinterpret_cast<const unsigned char*>(options.Organization.c_str()), -1, -1, 0) == 1 &&
            X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                                       0) == 1,
        "X509_NAME_add_entry_by_txt");
  // The issuer is a copy of the name as it is now, so both entries must already be in it.
  check(X509_set_issuer_name(cert, name) == 1, "X509_set_issuer_name");
  check(X509_set_pubkey(cert, key_.get()) == 1, "X509_set_pubkey");
  // The certificate is its own trust anchor, so it is marked as a CA, like "openssl req -x509".
  addExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
  addExtension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
  addExtension(cert, NID_ext_key_usage, "serverAuth");
  addExtension(cert, NID_subject_alt_name, options.Names.c_str());
  addExtension(cert, NID_subject_key_identifier, "hash");
  // Takes the issuer's key identifier, here the certificate's own, and so follows the subject key
  // identifier.
  addExtension(cert, NID_authority_key_identifier, "keyid:always");
  // X509_sign returns the signature's size, not 1, on success. A field changed after this would
  // invalidate the signature.
  check(X509_sign(cert, key_.get(), EVP_sha256()) > 0, "X509_sign");
  certFile_ = writeTempFile(pem(cert));
}

TestCertificate::~TestCertificate() {
  std::remove(certFile_.c_str());
}

} // namespace lumivane::test
