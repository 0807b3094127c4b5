/*
 * Encrypts and decrypts with AES-GCM through OpenSSL's EVP interface. Create chooses the cipher
 * from the key length, so Seal and Open can rely on a matching pair of key and cipher. Seal
 * appends the tag to the ciphertext, and Open splits it off again and releases the plaintext only
 * once the tag has matched. Each call makes its own context, so no cipher state carries over
 * between messages.
 */
#include "crypto/aead.hpp"

#include "crypto/openssl_handles.hpp"

#include <climits>
#include <openssl/crypto.h>
#include <string>

namespace lumivane {
namespace {

const EVP_CIPHER* gcmFor(std::size_t keyBytes) {
  switch (keyBytes) {
  case 16:
    return EVP_aes_128_gcm();
  case 24:
    return EVP_aes_192_gcm();
  case 32:
    return EVP_aes_256_gcm();
  default:
    // Null is how Create learns that the key length is not an AES one.
    return nullptr;
  }
}

unsigned char* u(char* p) {
  return reinterpret_cast<unsigned char*>(p);
}
const unsigned char* u(const char* p) {
  return reinterpret_cast<const unsigned char*>(p);
}

} // namespace

Result<Aead> Aead::Create(SecretBytes key) {
  const EVP_CIPHER* cipher = gcmFor(key.size());
  if (cipher == nullptr) {
    return Fail("invalid AES key size " + std::to_string(key.size()));
  }
  return Aead(std::move(key), cipher);
}

// The caller must never repeat a nonce under the same key, as GCM then loses both secrecy and
// authenticity.
Result<Bytes> Aead::Seal(BytesView nonce, BytesView plaintext) const {
  if (nonce.size() != kNonceBytes) {
    return Fail("aes-gcm: nonce must be 12 bytes");
  }
  // OpenSSL takes lengths as int; the margin keeps ciphertext plus tag within that range too.
  if (plaintext.size() > INT_MAX - kTagBytes) {
    return Fail("aes-gcm: plaintext too large");
  }
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  // A 5-byte plaintext gives 21 bytes: ciphertext at 0 to 4, tag at 5 to 20.
  Bytes out(plaintext.size() + kTagBytes, '\0');
  int len = 0;
  int finalLen = 0;
  // The order matters: the tag exists only after the final step, which adds no bytes in GCM.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), cipher_, nullptr, key_.udata(), u(nonce.data())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), u(out.data()), &len, u(plaintext.data()),
                        static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), u(out.data()) + len, &finalLen) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes,
                          out.data() + plaintext.size()) != 1) {
    return Fail("aes-gcm: sealing failed");
  }
  return out;
}

Result<Bytes> Aead::Open(BytesView nonce, BytesView sealed) const {
  // The lower bound keeps the subtraction below from wrapping; exactly 16 bytes is a valid sealed
  // empty message.
  if (nonce.size() != kNonceBytes || sealed.size() < kTagBytes || sealed.size() > INT_MAX) {
    return std::unexpected(ErrDecrypt);
  }
  const std::size_t bodyBytes = sealed.size() - kTagBytes;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  Bytes out(bodyBytes, '\0');
  // A copy, because the control call takes a non-const pointer.
  std::string tag(sealed.substr(bodyBytes));
  int len = 0;
  int finalLen = 0;
  // The expected tag must be set before the final step, which does the comparison. By then the
  // update has already written plaintext to out.
  const bool ok =
      ctx && EVP_DecryptInit_ex(ctx.get(), cipher_, nullptr, key_.udata(), u(nonce.data())) == 1 &&
      EVP_DecryptUpdate(ctx.get(), u(out.data()), &len, u(sealed.data()),
                        static_cast<int>(bodyBytes)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), u(out.data()) + len, &finalLen) == 1;
  if (!ok) {
    // Unauthenticated plaintext must never reach a caller.
    OPENSSL_cleanse(out.data(), out.size());
    return std::unexpected(ErrDecrypt);
  }
  return out;
}

} // namespace lumivane
