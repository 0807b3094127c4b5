#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

namespace lumivane::test {

// A folder of trusted roots laid out as update-ca-certificates keeps /etc/ssl/certs: hash
// links named after each certificate's subject hash ("5ad8a5d6.0") and bundle files. Removed
// with everything in it by the destructor. Throws std::runtime_error when a step fails.
class RootStore {
public:
  RootStore();
  ~RootStore();
  RootStore(const RootStore&) = delete;
  RootStore& operator=(const RootStore&) = delete;

  std::string dir() const { return dir_.string(); }

  // Links "HASH.N" (the first free N) to `pemFile`, after the subject hash of the certificate
  // in it; returns the link's path.
  std::string AddHashLink(const std::string& pemFile);
  // Writes the certificates of `pemFiles`, one after the other, to `name`; returns its path.
  std::string AddBundle(const std::string& name, std::initializer_list<std::string> pemFiles);

private:
  std::filesystem::path dir_;
};

} // namespace lumivane::test
