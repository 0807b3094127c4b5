#pragma once

#include "formats/error.hpp"
#include "service/exchange.hpp"

#include <string_view>

namespace lumivane::cli {

// The Client for a service origin taken from a link or a server setting, refused before any
// connection unless the scheme is http or https (letter case ignored) and a host is named.
// Errors: ParseUrl's, "unsupported scheme in "ORIGIN" (use http:// or https://)", "no host in
// "ORIGIN"", or Client::New's.
[[nodiscard]] Result<Client> clientFor(std::string_view origin);

} // namespace lumivane::cli
