#pragma once

#include "formats/bytes.hpp"
#include "formats/error.hpp"
#include "formats/secret_string.hpp"

#include <cstdint>
#include <string>

namespace lumivane {

// The sealed form of one secret, as uploaded. Salt is empty without a passphrase.
struct Envelope {
  std::string ID;
  std::string Ciphertext; // std64 of ciphertext and tag
  std::string IV;         // std64 of the 12-byte nonce
  std::string Salt;       // std64 of the 16-byte salt, or empty
};

// The reply of a read: the stored envelope fields and the views left after this read.
struct ReadResponse {
  std::string Ciphertext;
  std::string IV;
  std::string Salt;
  std::int64_t ViewsLeft = 0;
};

struct Sealed {
  Envelope envelope;
  // url64 of the link key, with ".p" appended when a passphrase was used. Holds the key.
  SecretString fragment;
};

// Seals under a fresh random key of keyLength (16 or 32) bytes, a fresh nonce and, with a
// passphrase, a fresh salt. Fails only if the cipher cannot be built.
[[nodiscard]] Result<Sealed> Encrypt(BytesView plaintext, BytesView passphrase,
                                     std::size_t keyLength);

// Encrypt with the random material supplied; the salt is used only with a passphrase.
[[nodiscard]] Result<Sealed> encryptWith(BytesView plaintext, BytesView passphrase, BytesView key,
                                         BytesView nonce, BytesView salt);

// Opens a stored envelope. Every way it fails to open gives ErrDecrypt; a reply without salt
// is opened without the passphrase.
[[nodiscard]] Result<Bytes> Decrypt(const ReadResponse& reply, BytesView passphrase, BytesView key);

} // namespace lumivane
