/*
 * Derives from raw key bytes a printable identifier, through HKDF and URL-safe Base64, and an
 * AES-GCM cipher whose key can be mixed with a passphrase.
 */
#include "client/keys.hpp"

#include "client/base64.hpp"
#include "client/hkdf.hpp"

#include <cstdio>
#include <cstdlib>
#include <openssl/evp.h>

namespace lumivane {

std::string Tag(BytesView key, std::string_view label) {
  auto tag = HkdfSha256(key, {}, label, kIdBytes);
  // The plain string result has no room for an error, so a failed derivation ends the process.
  if (!tag) {
    std::fputs("lumivane-cli: identifier derivation failed\n", stderr);
    std::abort();
  }
  return EncodeUrl64(tag->view());
}

std::string DeriveID(BytesView key) {
  return Tag(key, IDLabel);
}

const re2::RE2& idPattern() {
  static const re2::RE2 pattern("^[A-Za-z0-9_-]{22}$");
  return pattern;
}

// The pattern's anchors make the partial match cover the whole text, so 21 or 23 characters fail.
bool MatchesIdPattern(std::string_view text) {
  return re2::RE2::PartialMatch(text, idPattern());
}

Result<Aead> aesKey(BytesView key, BytesView passphrase, BytesView salt) {
  SecretBytes cipherKey(key);
  // With a passphrase, PBKDF2 yields as many bytes as the key has and the XOR makes both secrets
  // necessary; an empty one leaves the key as given.
  if (!passphrase.empty()) {
    SecretBytes stretch(cipherKey.size());
    if (PKCS5_PBKDF2_HMAC(passphrase.data(), static_cast<int>(passphrase.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()),
                          static_cast<int>(salt.size()), kPassphraseIterations, EVP_sha256(),
                          static_cast<int>(stretch.size()), stretch.udata()) != 1) {
      return Fail("pbkdf2: derivation failed");
    }
    for (std::size_t i = 0; i < cipherKey.size(); ++i) {
      cipherKey.data()[i] ^= stretch.data()[i];
    }
  }
  return Aead::Create(std::move(cipherKey));
}

} // namespace lumivane
