#pragma once

#include "formats/error.hpp"
#include "formats/secret_string.hpp"

#include <string>
#include <string_view>

namespace lumivane {

// A URL split for reading links. The query and any user information are dropped.
struct Url {
  std::string scheme;    // lower case; empty when the text has none
  std::string host;      // as written, with its port; empty without "//" authority
  std::string path;      // percent-decoded; empty for an opaque URL ("mailto:x")
  SecretString fragment; // percent-decoded text after the first "#"; a link's key, wiped
};

// Splits `text` into the parts above. Refuses ASCII control characters anywhere, a "%" not
// followed by two hex digits in host, path or fragment, a port that is not all digits, host
// characters other than letters, digits and -._~!$&'()*+,;=:[]% (bytes above 0x7f are
// allowed, as in international names), and an escape in the host of a byte below 0x80 other
// than the "%25" before the zone of an IPv6 literal. The message quotes the text before any "#"
// only, so a key in the fragment is never repeated.
[[nodiscard]] Result<Url> ParseUrl(std::string_view text);

// `url` as written, less the user information ("USER:PASSWORD@", up to the last "@") of the
// authority that follows "SCHEME://" and ends at the first "/", "?" or "#". A URL without
// such an authority comes back unchanged.
std::string WithoutUserInfo(std::string_view url);

} // namespace lumivane
