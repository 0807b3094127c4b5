#pragma once

#include "envelope/envelope.hpp"
#include "formats/error.hpp"
#include "formats/rfc3339.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumivane {

// The body of a 428 reply: {"pow": {"challenge": TEXT, "bits": INTEGER}}.
struct PowChallenge {
  std::string Challenge;
  std::int64_t Bits = 0;
};

// The reply of a create: {"expires_at": RFC 3339 time, "max_views": INTEGER}.
struct CreateReply {
  std::chrono::sys_seconds ExpiresAt = kZeroTime;
  std::int64_t MaxViews = 0;
};

// Each reads a reply body leniently into its record: keys matched exactly, else without regard
// to letter case; unknown keys ignored; missing or null leaves a field as it is. The error is
// one line naming what did not fit; fields read before and after it are kept.
[[nodiscard]] Status ReadPowChallenge(std::string_view body, PowChallenge& out);
[[nodiscard]] Status ReadCreateReply(std::string_view body, CreateReply& out);
[[nodiscard]] Status ReadReadResponse(std::string_view body, ReadResponse& out);

// The "error" text of an error reply; empty when there is none or the body does not read.
std::string ReadErrorText(std::string_view body);

} // namespace lumivane
