#include "cli/app.hpp"
#include "cli/dump_protection.hpp"
#include "cli/openssl_setup.hpp"

int main(int argc, char** argv) {
  lumivane::cli::forbidDumps();
  lumivane::cli::SetUpOpenSsl();
  return lumivane::cli::run(argc, argv);
}
