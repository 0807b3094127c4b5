#include "cli/dump_protection.hpp"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace lumivane::cli {

void forbidDumps() {
  // Both only lower what the process may do, which Linux always allows: nothing to report.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  // The hard limit too: nothing in this process can raise it again.
  const rlimit none{.rlim_cur = 0, .rlim_max = 0};
  ::setrlimit(RLIMIT_CORE, &none);
}

} // namespace lumivane::cli
