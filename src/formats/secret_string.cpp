#include "formats/secret_string.hpp"

#include <openssl/crypto.h>

namespace lumivane {

SecretString& SecretString::operator=(const SecretString& other) {
  if (this != &other) {
    wipe();
    std::string::operator=(other);
  }
  return *this;
}

SecretString& SecretString::operator=(SecretString&& other) noexcept {
  if (this != &other) {
    wipe();
    std::string::operator=(std::move(other));
  }
  return *this;
}

SecretString::~SecretString() {
  wipe();
}

void SecretString::wipe() noexcept {
  // The whole capacity: a short text moved out of the inline buffer leaves its bytes there.
  resize(capacity());
  OPENSSL_cleanse(data(), size());
  clear();
}

} // namespace lumivane
