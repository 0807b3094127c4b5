#include "envelope/keys.hpp"

#include "crypto/hkdf.hpp"
#include "crypto/pbkdf2.hpp"
#include "formats/base64.hpp"

#include <cstdio>
#include <cstdlib>

namespace lumivane {

std::string Tag(BytesView key, std::string_view label) {
  auto tag = HkdfSha256(key, {}, label, kIdBytes);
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

bool MatchesIdPattern(std::string_view text) {
  return re2::RE2::PartialMatch(text, idPattern());
}

Result<Aead> aesKey(BytesView key, BytesView passphrase, BytesView salt) {
  SecretBytes cipherKey(key);
  if (!passphrase.empty()) {
    const SecretBytes stretch =
        Pbkdf2HmacSha256(passphrase, salt, kPassphraseIterations, cipherKey.size());
    for (std::size_t i = 0; i < cipherKey.size(); ++i) {
      cipherKey.data()[i] ^= stretch.data()[i];
    }
  }
  return Aead::Create(std::move(cipherKey));
}

} // namespace lumivane
