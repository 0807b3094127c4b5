#include "cli/app.hpp"
#include "cli/dump_protection.hpp"
#include "cli/openssl_setup.hpp"
#include "cli/standard_streams.hpp"

int main(int argc, char** argv) {
  const lumivane::cli::ClosedStreams closed = lumivane::cli::OpenClosedStreams();
  lumivane::cli::forbidDumps();
  lumivane::cli::SetUpOpenSsl();
  return lumivane::cli::run(argc, argv, closed);
}
