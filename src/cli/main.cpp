#include "cli/app.hpp"
#include "cli/dump_protection.hpp"

int main(int argc, char** argv) {
  lumivane::cli::forbidDumps();
  return lumivane::cli::run(argc, argv);
}
