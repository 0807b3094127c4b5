#pragma once

#include "formats/bytes.hpp"
#include "formats/error.hpp"
#include "formats/secret_bytes.hpp"

#include <cstddef>
#include <openssl/evp.h>

namespace lumivane {

inline constexpr std::size_t kNonceBytes = 12;
inline constexpr std::size_t kTagBytes = 16;

// AES-GCM with a 12-byte nonce, a 16-byte tag and no additional data. Holds its key and
// wipes it when it goes.
class Aead {
public:
  // Fails for a key of any length but 16, 24 or 32 bytes.
  [[nodiscard]] static Result<Aead> Create(SecretBytes key);

  // Ciphertext followed by the tag. Fails only for a nonce that is not 12 bytes.
  [[nodiscard]] Result<Bytes> Seal(BytesView nonce, BytesView plaintext) const;
  // The plaintext, or ErrDecrypt for a wrong key, altered data, a short input or a bad nonce.
  [[nodiscard]] Result<Bytes> Open(BytesView nonce, BytesView sealed) const;

private:
  Aead(SecretBytes key, const EVP_CIPHER* cipher) : key_(std::move(key)), cipher_(cipher) {}

  SecretBytes key_;
  const EVP_CIPHER* cipher_;
};

} // namespace lumivane
