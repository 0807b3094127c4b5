#include "service/operations.hpp"

#include "crypto/random.hpp"
#include "envelope/envelope.hpp"
#include "envelope/keys.hpp"
#include "formats/base64.hpp"
#include "formats/url.hpp"
#include "service/replies.hpp"

#include <openssl/crypto.h>

namespace lumivane {
namespace {

constexpr long kConflict = 409;
constexpr long kNotFound = 404;

} // namespace

Result<SendResult> Client::Send(const Deadline& deadline, BytesView content,
                                const SendOptions& options) {
  JsonRequest body;
  body["ttl_seconds"] = std::chrono::duration_cast<std::chrono::seconds>(options.TTL).count();
  body["max_views"] = options.Views;
  SendResult result;
  // Everyone who gets a link would get the service's password with it: the links name the
  // origin without it, while the requests still log in with it.
  const std::string linkBase = WithoutUserInfo(baseURL_);
  if (options.Status) {
    // One status key for every attempt: only the secret's identifier can be taken.
    const SecretBytes statusKey = RandomBytes(kStatusKeyBytes);
    body["status_id"] = Tag(statusKey.view(), StatusLabel);
    result.StatusLink = WriteStatusLink(linkBase, statusKey.view());
  }
  const std::size_t keyLength = options.Short ? kShortLinkKeyBytes : kLinkKeyBytes;

  for (int attempt = 0;; ++attempt) {
    auto sealed = Encrypt(content, options.Passphrase, keyLength);
    if (!sealed) {
      return std::unexpected(sealed.error());
    }
    body["id"] = sealed->envelope.ID;
    body["ciphertext"] = sealed->envelope.Ciphertext;
    body["iv"] = sealed->envelope.IV;
    if (!sealed->envelope.Salt.empty()) {
      body["salt"] = sealed->envelope.Salt;
    }
    CreateReply reply;
    PostResult posted = post(deadline, kCreatePath, body,
                             [&](std::string_view text) { return ReadCreateReply(text, reply); });
    if (posted.status == kConflict && attempt + 1 < kCreateAttempts) {
      continue;
    }
    if (!posted.outcome) {
      return std::unexpected(posted.outcome.error());
    }
    result.Link = WriteShareLink(linkBase, sealed->fragment);
    result.ExpiresAt = reply.ExpiresAt;
    result.MaxViews = reply.MaxViews;
    return result;
  }
}

GetResult Client::Get(const Deadline& deadline, BytesView passphrase, const Link& link,
                      const ReplyArriving& viewSpent) {
  ReadResponse reply;
  PostResult posted = post(
      deadline, kReadPath, {{"id", link.ID}},
      [&](std::string_view text) { return ReadReadResponse(text, reply); }, viewSpent);
  if (posted.status == kNotFound) {
    return {{}, 0, std::unexpected(ErrNotFound)};
  }
  if (!posted.outcome) {
    return {{}, 0, std::move(posted.outcome)};
  }
  // A ".p" link was made for content sealed with a passphrase. A reply without salt would open
  // with the key alone: what whoever holds the leaked link, but not the passphrase, stores
  // under its identifier once the view is spent.
  if (link.NeedsPassphrase && reply.Salt.empty()) {
    return {{}, reply.ViewsLeft, std::unexpected(ErrDecrypt)};
  }
  auto plaintext = Decrypt(reply, passphrase, link.Key.view());
  if (!plaintext) {
    return {{}, reply.ViewsLeft, std::unexpected(plaintext.error())};
  }
  return {std::move(*plaintext), reply.ViewsLeft, {}};
}

Result<JsonMap> Client::Status(const Deadline& deadline, std::string_view statusLink, bool burn) {
  auto url = ParseUrl(statusLink);
  if (!url) {
    return std::unexpected(url.error());
  }
  auto decoded = DecodeUrl64(url->fragment);
  if (!decoded) {
    return Fail("status link is incomplete");
  }
  const SecretBytes statusKey(*decoded);
  OPENSSL_cleanse(decoded->data(), decoded->size());
  if (statusKey.size() != kStatusKeyBytes) {
    return Fail("status link is incomplete");
  }
  std::string path(kStatusApiPath);
  if (burn) {
    path += kBurnSuffix;
  }
  JsonMap reply;
  PostResult posted = post(deadline, path, {{"id", Tag(statusKey.view(), StatusLabel)}},
                           [&](std::string_view text) {
                             auto map = ReadJsonMap(text);
                             if (!map) {
                               return lumivane::Status(std::unexpected(map.error()));
                             }
                             reply = std::move(*map);
                             return lumivane::Status();
                           });
  if (posted.status == kNotFound) {
    return std::unexpected(ErrNotFound);
  }
  if (!posted.outcome) {
    return std::unexpected(posted.outcome.error());
  }
  return reply;
}

} // namespace lumivane
