#pragma once

#include "envelope/link.hpp"
#include "formats/bytes.hpp"
#include "formats/error.hpp"
#include "formats/rfc3339.hpp"
#include "formats/secret_string.hpp"
#include "service/exchange.hpp"

#include <chrono>
#include <cstdint>
#include <string>

namespace lumivane {

inline constexpr std::string_view kCreatePath = "/api/v1/secrets";
inline constexpr std::string_view kReadPath = "/api/v1/secrets/read";
inline constexpr std::string_view kStatusApiPath = "/api/v1/status";
inline constexpr std::string_view kBurnSuffix = "/burn";
inline constexpr int kCreateAttempts = 3; // a taken identifier is retried with a fresh key

struct SendOptions {
  std::chrono::nanoseconds TTL{0};
  std::int64_t Views = 0;
  SecretString Passphrase{}; // empty for none
  bool Short = false;        // 16-byte link key
  bool Status = false;       // also make a status link
};

struct SendResult {
  std::string Link;
  std::string StatusLink; // empty unless asked for
  std::chrono::sys_seconds ExpiresAt = kZeroTime;
  std::int64_t MaxViews = 0;
};

// A read uses up a view even when opening fails, so the views left come back beside the error.
struct GetResult {
  SecretString plaintext;
  std::int64_t viewsLeft = 0;
  lumivane::Status outcome; // success, or why it failed
};

} // namespace lumivane
