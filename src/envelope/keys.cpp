/*
 * Derives identifiers and the cipher from a link key. Tag runs the key through HKDF with a label,
 * so one key gives separate identifiers for different labels, while aesKey mixes in a passphrase
 * if there is one.
 */
#include "envelope/keys.hpp"

#include "crypto/hkdf.hpp"
#include "crypto/pbkdf2.hpp"
#include "formats/base64.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace lumivane {
namespace {

// 16 bytes are 128 bits; at 6 bits a character that takes 21 full characters and a partial one.
constexpr std::size_t kIdChars = 22; // kIdBytes in url64

} // namespace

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

bool MatchesIdPattern(std::string_view text) {
  return text.size() == kIdChars && std::ranges::all_of(text, [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
         });
}

Result<Aead> aesKey(BytesView key, BytesView passphrase, BytesView salt) {
  SecretBytes cipherKey(key);
  if (!passphrase.empty()) {
    // Requested at the key's own length, so that the XOR below covers every key byte.
    const SecretBytes stretch =
        Pbkdf2HmacSha256(passphrase, salt, kPassphraseIterations, cipherKey.size());
    for (std::size_t i = 0; i < cipherKey.size(); ++i) {
      cipherKey.data()[i] ^= stretch.data()[i];
    }
  }
  return Aead::Create(std::move(cipherKey));
}

} // namespace lumivane
