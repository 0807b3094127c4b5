#include "cli/app.hpp"

int main(int argc, char** argv) {
  return lumivane::cli::run(argc, argv);
}
