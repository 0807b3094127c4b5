/*
 * Runs HKDF-SHA256 through OpenSSL's KDF interface, passing the inputs as a parameter list and
 * returning the output in a SecretBytes.
 */
#include "crypto/hkdf.hpp"

#include "crypto/openssl_handles.hpp"

#include <openssl/core_names.h>
#include <openssl/params.h>

namespace lumivane {
namespace {

// OSSL_PARAM takes non-const pointers even for inputs that the derivation only reads.
void* octets(BytesView v) {
  return const_cast<char*>(v.data());
}

} // namespace

Result<SecretBytes> HkdfSha256(BytesView ikm, BytesView salt, BytesView info, std::size_t length) {
  Kdf kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  // A failed fetch also ends up as a null context, so one test covers both.
  KdfCtx ctx(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
  if (!ctx) {
    return Fail("hkdf: not available");
  }
  char digest[] = "SHA256";
  // Room for digest, key, salt and info plus the end marker; without a salt, one slot stays
  // unused.
  OSSL_PARAM params[5];
  std::size_t n = 0;
  params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
  params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, octets(ikm), ikm.size());
  if (!salt.empty()) {
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, octets(salt), salt.size());
  }
  params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, octets(info), info.size());
  params[n] = OSSL_PARAM_construct_end();

  SecretBytes out(length);
  if (EVP_KDF_derive(ctx.get(), out.udata(), length, params) != 1) {
    return Fail("hkdf: derivation failed");
  }
  return out;
}

} // namespace lumivane
