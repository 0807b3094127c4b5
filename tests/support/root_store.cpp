/*
 * Builds a throwaway certificate folder: the constructor makes a uniquely named directory that the
 * destructor deletes, and the Add methods fill it with hash-named symlinks or concatenated PEM
 * files and return the path of what they made.
 */
#include "support/root_store.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <stdexcept>

namespace lumivane::test {
namespace {

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};

} // namespace

RootStore::RootStore() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumivane-roots-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so afterwards pattern holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("root store: mkdtemp failed");
  }
  dir_ = pattern;
}

RootStore::~RootStore() {
  // The error_code overload reports a failed removal here instead of throwing from the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string RootStore::AddHashLink(const std::string& pemFile) {
  const std::unique_ptr<BIO, BioFree> in(BIO_new_file(pemFile.c_str(), "r"));
  const std::unique_ptr<X509, CertFree> cert(
      in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!cert) {
    throw std::runtime_error("root store: no certificate in " + pemFile);
  }
  char hash[9];
  std::snprintf(hash, sizeof hash, "%08lx", X509_subject_name_hash(cert.get()));
  for (int n = 0;; ++n) {
    const std::filesystem::path link = dir_ / (std::string(hash) + "." + std::to_string(n));
    // symlink_status looks at the link itself, so a dangling link also counts as taken. Two
    // certificates with the same subject get ".0" and ".1".
    if (!std::filesystem::exists(std::filesystem::symlink_status(link))) {
      std::filesystem::create_symlink(pemFile, link);
      return link.string();
    }
  }
}

std::string RootStore::AddBundle(const std::string& name,
                                 std::initializer_list<std::string> pemFiles) {
  const std::filesystem::path bundle = dir_ / name;
  std::ofstream out(bundle, std::ios::binary);
  for (const std::string& file : pemFiles) {
    std::ifstream in(file, std::ios::binary);
    // A missing or empty input yields no characters, which sets failbit on out and so ends in the
    // exception below.
    out << in.rdbuf();
  }
  if (!out.flush()) {
    throw std::runtime_error("root store: cannot write " + bundle.string());
  }
  return bundle.string();
}

} // namespace lumivane::test
