#include "cli/hide_arguments.hpp"

#include <cstring>
#include <openssl/crypto.h>

namespace lumivane::cli {

void hideArguments(int argc, char** argv) {
  // The kernel reads the list from these very bytes, for every local user to see.
  for (int i = 1; i < argc; ++i) {
    OPENSSL_cleanse(argv[i], std::strlen(argv[i]));
  }
}

} // namespace lumivane::cli
