#pragma once

#include <string_view>

namespace lumivane::cli {

// Both are fixed when the program is built (CMake cache variables LUMIVANE_VERSION and
// LUMIVANE_DEFAULT_SERVER).

// Printed by "version".
extern const std::string_view Version;
// The service origin used when neither --server nor LUMIVANE_SERVER names one.
extern const std::string_view DefaultServer;

} // namespace lumivane::cli
