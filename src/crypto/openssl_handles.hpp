/*
 * Ties OpenSSL's cipher, KDF and KDF context handles to unique_ptr, so that every return path,
 * early failures included, frees them.
 */
#pragma once

#include <memory>
#include <openssl/evp.h>
#include <openssl/kdf.h>

namespace lumivane {

// One owner per OpenSSL handle.
struct CipherCtxDeleter {
  // unique_ptr skips the deleter for a null handle.
  void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};
struct KdfDeleter {
  void operator()(EVP_KDF* p) const { EVP_KDF_free(p); }
};
struct KdfCtxDeleter {
  void operator()(EVP_KDF_CTX* p) const { EVP_KDF_CTX_free(p); }
};

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;
using Kdf = std::unique_ptr<EVP_KDF, KdfDeleter>;
using KdfCtx = std::unique_ptr<EVP_KDF_CTX, KdfCtxDeleter>;

} // namespace lumivane
