#include "envelope/link.hpp"

#include "envelope/keys.hpp"
#include "formats/base64.hpp"
#include "formats/url.hpp"
#include "formats/utf8.hpp"

#include <openssl/crypto.h>
#include <vector>

namespace lumivane {
namespace {

constexpr std::string_view kPathIdPrefix = "/s/";

std::unexpected<Error> notALink() {
  return Fail("not a link");
}

std::vector<std::string_view> splitAtDots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t dot; (dot = text.find('.')) != std::string_view::npos;) {
    parts.push_back(text.substr(0, dot));
    text.remove_prefix(dot + 1);
  }
  parts.push_back(text);
  return parts;
}

} // namespace

Result<Link> ParseLink(std::string_view link) {
  // The URL parser's own message is dropped: it would say nothing the user can act on.
  auto url = ParseUrl(TrimSpace(link));
  if (!url || url->scheme.empty() || url->host.empty()) {
    return notALink();
  }
  Link out;
  out.Base = url->scheme + "://" + url->host;

  std::vector<std::string_view> parts = splitAtDots(url->fragment);
  if (parts.size() >= 2 && parts.back() == kPassphraseMark) {
    out.NeedsPassphrase = true;
    parts.pop_back();
  }
  if (parts.size() == 2 && MatchesIdPattern(parts.front())) {
    out.ID = parts.front();
    parts.erase(parts.begin());
  }
  if (parts.size() != 1) {
    return Fail("link is incomplete: the key after # is missing");
  }
  auto key = DecodeUrl64(parts.front());
  if (!key || (key->size() != kLinkKeyBytes && key->size() != kShortLinkKeyBytes)) {
    if (key) {
      OPENSSL_cleanse(key->data(), key->size());
    }
    return Fail("link is incomplete: bad key after #");
  }
  out.Key = SecretBytes(*key);
  OPENSSL_cleanse(key->data(), key->size());

  if (out.ID.empty() && url->path.starts_with(kPathIdPrefix)) {
    out.ID = url->path.substr(kPathIdPrefix.size());
  }
  if (out.ID.empty()) {
    out.ID = DeriveID(out.Key.view());
  }
  if (!MatchesIdPattern(out.ID)) {
    return Fail("bad id in link");
  }
  return out;
}

std::string WriteShareLink(std::string_view base, std::string_view fragment) {
  return std::string(base) + std::string(kSharePath) + "#" + std::string(fragment);
}

std::string WriteStatusLink(std::string_view base, BytesView statusKey) {
  return std::string(base) + std::string(kStatusPath) + "#" + EncodeUrl64(statusKey);
}

} // namespace lumivane
