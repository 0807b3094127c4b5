/*
 * Cleanses a buffer's bytes before destruction or move assignment releases them.
 */
#include "formats/secret_bytes.hpp"

#include <openssl/crypto.h>

namespace lumivane {

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  // Without this test, self-assignment would wipe the bytes it should keep.
  if (this != &other) {
    wipe();
    bytes_ = std::move(other.bytes_);
  }
  return *this;
}

SecretBytes::~SecretBytes() {
  wipe();
}

void SecretBytes::wipe() {
  if (!bytes_.empty()) {
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
  }
}

} // namespace lumivane
