#include "crypto/random.hpp"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <openssl/rand.h>

namespace lumivane {

SecretBytes RandomBytes(std::size_t size) {
  SecretBytes out(size);
  // A key drawn from a failed source would be guessable; no caller could recover sensibly.
  if (size > INT_MAX || (size > 0 && RAND_bytes(out.udata(), static_cast<int>(size)) != 1)) {
    std::fputs("lumivane-cli: the system's secure random source failed\n", stderr);
    std::abort();
  }
  return out;
}

} // namespace lumivane
