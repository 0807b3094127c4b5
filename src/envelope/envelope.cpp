/*
 * Seals a plaintext into an envelope for upload plus a link fragment, and opens such an envelope
 * again. Encrypt draws the random key, nonce and salt and hands them to encryptWith. Both
 * directions get their cipher from aesKey, so Decrypt needs the same key, salt and passphrase. The
 * key itself goes only into the fragment; the envelope carries an identifier derived from it.
 */
#include "envelope/envelope.hpp"

#include "crypto/random.hpp"
#include "envelope/keys.hpp"
#include "formats/base64.hpp"

namespace lumivane {
namespace {

constexpr std::string_view kPassphraseSuffix = ".p";

} // namespace

Result<Sealed> Encrypt(BytesView plaintext, BytesView passphrase, std::size_t keyLength) {
  const SecretBytes key = RandomBytes(keyLength);
  const SecretBytes nonce = RandomBytes(kNonceBytes);
  const SecretBytes salt = passphrase.empty() ? SecretBytes() : RandomBytes(kSaltBytes);
  return encryptWith(plaintext, passphrase, key.view(), nonce.view(), salt.view());
}

Result<Sealed> encryptWith(BytesView plaintext, BytesView passphrase, BytesView key,
                           BytesView nonce, BytesView salt) {
  auto aead = aesKey(key, passphrase, salt);
  if (!aead) {
    return std::unexpected(aead.error());
  }
  auto sealed = aead->Seal(nonce, plaintext);
  if (!sealed) {
    return std::unexpected(sealed.error());
  }
  Sealed out;
  // Derived from the link key and not from the cipher key, so the identifier does not depend on
  // the passphrase.
  out.envelope.ID = DeriveID(key);
  out.envelope.Ciphertext = EncodeStd64(*sealed);
  out.envelope.IV = EncodeStd64(nonce);
  out.fragment = EncodeUrl64(key);
  if (!passphrase.empty()) {
    out.envelope.Salt = EncodeStd64(salt);
    // Into a new buffer of the final size: growing in place would free the bare key unwiped.
    SecretString marked;
    // A 16-byte key gives 22 characters, so 24 are reserved with the suffix.
    marked.reserve(out.fragment.size() + kPassphraseSuffix.size());
    marked += out.fragment;
    marked += kPassphraseSuffix;
    out.fragment = std::move(marked);
  }
  return out;
}

Result<Bytes> Decrypt(const ReadResponse& reply, BytesView passphrase, BytesView key) {
  // Decoding causes are dropped on purpose: a wrong link, a wrong passphrase and altered data
  // must look the same.
  const auto sealed = DecodeStd64(reply.Ciphertext);
  const auto nonce = DecodeStd64(reply.IV);
  if (!sealed || !nonce || nonce->size() != kNonceBytes) {
    return std::unexpected(ErrDecrypt);
  }
  Bytes salt;
  BytesView usedPassphrase;
  // The stored salt decides whether the passphrase counts: without one, usedPassphrase stays empty
  // and aesKey uses the bare key.
  if (!reply.Salt.empty()) {
    auto decoded = DecodeStd64(reply.Salt);
    if (!decoded) {
      return std::unexpected(ErrDecrypt);
    }
    salt = std::move(*decoded);
    usedPassphrase = passphrase;
  }
  auto aead = aesKey(key, usedPassphrase, salt);
  if (!aead) {
    return std::unexpected(aead.error());
  }
  return aead->Open(*nonce, *sealed);
}

} // namespace lumivane
