#include "cli/app.hpp"

namespace lumivane::cli {

int run(int, char**) {
  return 2;
}

} // namespace lumivane::cli
