#include "cli/app.hpp"
#include "cli/dump_protection.hpp"
#include "cli/openssl_setup.hpp"
#include "cli/standard_streams.hpp"
#include "cli/vector_registers.hpp"

int main(int argc, char** argv) {
  const lumivane::cli::ClosedStreams closed = lumivane::cli::OpenClosedStreams();
  lumivane::cli::forbidDumps();
  lumivane::cli::SetUpOpenSsl();
  const int status = lumivane::cli::run(argc, argv, closed);
  // The command's secrets are wiped by now, the registers that last copied them not yet.
  lumivane::cli::clearVectorRegisters();
  return status;
}
