#pragma once

#include "formats/bytes.hpp"
#include "formats/error.hpp"
#include "formats/secret_bytes.hpp"

#include <string>
#include <string_view>

namespace lumivane {

inline constexpr std::string_view kSharePath = "/s";
inline constexpr std::string_view kStatusPath = "/st";
inline constexpr std::string_view kPassphraseMark = "p";

// A parsed share link.
struct Link {
  std::string Base; // scheme (lower case) "://" host (with port); no path
  std::string ID;   // 22 characters matching idPattern
  SecretBytes Key;  // the link key, 16 or 32 bytes
  bool NeedsPassphrase = false;
};

// Reads a share link, white space around it ignored, in any of its forms: "ORIGIN/PATH#KEY",
// "ORIGIN/PATH#ID.KEY" and "ORIGIN/s/ID#KEY", each optionally ending in ".p". An identifier
// in the fragment wins over one in the path, which wins over DeriveID(key). The only errors:
// "not a link", "link is incomplete: the key after # is missing", "link is incomplete: bad
// key after #", "bad id in link".
[[nodiscard]] Result<Link> ParseLink(std::string_view link);

// `base` (no trailing "/") + "/s#" + `fragment` (url64 key, maybe with ".p").
std::string WriteShareLink(std::string_view base, std::string_view fragment);

// `base` (no trailing "/") + "/st#" + url64 of the status key.
std::string WriteStatusLink(std::string_view base, BytesView statusKey);

} // namespace lumivane
