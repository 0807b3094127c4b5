#include "cli/service_client.hpp"

#include "formats/quote.hpp"
#include "formats/url.hpp"

namespace lumivane::cli {

Result<Client> clientFor(std::string_view origin) {
  auto url = ParseUrl(origin);
  if (!url) {
    return std::unexpected(url.error());
  }
  // The origin is outside input (a received link names it): it must not choose the protocol.
  const std::string shown = Quote(WithoutUserInfo(origin.substr(0, origin.find('#'))));
  if (url->scheme != "http" && url->scheme != "https") {
    return Fail("unsupported scheme in " + shown + " (use http:// or https://)");
  }
  // Without a host, "https://" would lose its slashes in New and name a host "api".
  if (url->host.empty()) {
    return Fail("no host in " + shown);
  }
  return Client::New(origin);
}

} // namespace lumivane::cli
