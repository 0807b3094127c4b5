#include "cli/openssl_setup.hpp"

#include <cstdint>
#include <openssl/crypto.h>

namespace lumivane::cli {

void SetUpOpenSsl() {
#ifdef LUMIVANE_OPENSSL_NO_ATEXIT
  // Measured: about 0.3 ms of a 15 ms HTTPS send goes to OpenSSL's clean-up at exit.
  constexpr std::uint64_t kOptions = OPENSSL_INIT_NO_ATEXIT;
#else
  constexpr std::uint64_t kOptions = 0;
#endif
  // The configuration file stays: it may carry the administrator's TLS policy, and reading
  // it costs about 0.1 ms.
  OPENSSL_init_crypto(kOptions, nullptr);
}

} // namespace lumivane::cli
