#pragma once

#include <curl/curl.h>
#include <optional>
#include <string>

namespace lumivane {

// Where the trusted root certificates are: a bundle file (CURLOPT_CAINFO) and a folder of
// certificates named by subject hash (CURLOPT_CAPATH); nullopt is none.
struct TrustedRoots {
  std::optional<std::string> file;
  std::optional<std::string> dir;
  bool operator==(const TrustedRoots&) const = default;
};

// The roots to use. SSL_CERT_FILE and SSL_CERT_DIR (`fromEnv`) each replace their half of the
// system's roots (`system`). With neither set, the system's hashed folder alone when it holds
// any hash link, since a root is then read only when a chain needs it; otherwise the bundle.
TrustedRoots ChooseTrustedRoots(const TrustedRoots& fromEnv, const TrustedRoots& system);

// True when `dir` holds an entry named like a certificate hash link ("5ad8a5d6.0").
bool HasHashLinks(const std::string& dir);

// Sets `roots` on `handle`, none meaning none (not libcurl's built-in location). False when
// libcurl refuses a setting.
[[nodiscard]] bool SetTrustedRoots(CURL* handle, const TrustedRoots& roots);

// SetTrustedRoots with ChooseTrustedRoots for this process's environment and libcurl's
// built-in locations.
[[nodiscard]] bool SetTrustedRoots(CURL* handle);

} // namespace lumivane
