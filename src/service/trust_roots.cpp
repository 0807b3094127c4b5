#include "service/trust_roots.hpp"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <string_view>

namespace lumivane {
namespace {

constexpr std::size_t kHashDigits = 8;

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

// "xxxxxxxx.N": eight lower-case hexadecimal digits, a dot, a decimal sequence number, the
// only names that OpenSSL's folder lookup opens for a certificate ("xxxxxxxx.rN" are CRLs).
bool isHashLinkName(std::string_view name) {
  const auto lowerHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (name.size() < kHashDigits + 2 || name[kHashDigits] != '.') {
    return false;
  }
  const std::string_view hash = name.substr(0, kHashDigits);
  const std::string_view sequence = name.substr(kHashDigits + 1);
  return std::all_of(hash.begin(), hash.end(), lowerHex) &&
         std::all_of(sequence.begin(), sequence.end(), digit);
}

std::optional<std::string> envValue(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') {
    return std::nullopt;
  }
  return v;
}

std::optional<std::string> builtIn(CURL* handle, CURLINFO info) {
  char* value = nullptr;
  if (curl_easy_getinfo(handle, info, &value) != CURLE_OK || value == nullptr) {
    return std::nullopt;
  }
  return value;
}

const char* orNull(const std::optional<std::string>& value) {
  return value ? value->c_str() : nullptr;
}

} // namespace

TrustedRoots ChooseTrustedRoots(const TrustedRoots& fromEnv, const TrustedRoots& system) {
  if (fromEnv.file || fromEnv.dir) {
    return {fromEnv.file ? fromEnv.file : system.file, fromEnv.dir ? fromEnv.dir : system.dir};
  }
  // OpenSSL 3.0 parses every certificate of a bundle before the first byte is sent, tens of
  // milliseconds for the usual 150 roots; the folder is read one root at a time, on demand.
  if (system.dir && HasHashLinks(*system.dir)) {
    return {std::nullopt, system.dir};
  }
  return {system.file, std::nullopt};
}

bool HasHashLinks(const std::string& dir) {
  const std::unique_ptr<DIR, DirCloser> folder(opendir(dir.c_str()));
  if (!folder) {
    return false;
  }
  while (const dirent* entry = readdir(folder.get())) {
    if (isHashLinkName(entry->d_name)) {
      return true;
    }
  }
  return false;
}

bool SetTrustedRoots(CURL* handle, const TrustedRoots& roots) {
  // A null value clears libcurl's built-in location, which it would otherwise load as well.
  return curl_easy_setopt(handle, CURLOPT_CAINFO, orNull(roots.file)) == CURLE_OK &&
         curl_easy_setopt(handle, CURLOPT_CAPATH, orNull(roots.dir)) == CURLE_OK;
}

bool SetTrustedRoots(CURL* handle) {
  // The Unix convention for replacing the trusted roots; libcurl does not read it itself.
  const TrustedRoots fromEnv{envValue("SSL_CERT_FILE"), envValue("SSL_CERT_DIR")};
  // Reported by libcurl as built, not as set on this handle.
  const TrustedRoots system{builtIn(handle, CURLINFO_CAINFO), builtIn(handle, CURLINFO_CAPATH)};
  return SetTrustedRoots(handle, ChooseTrustedRoots(fromEnv, system));
}

} // namespace lumivane
