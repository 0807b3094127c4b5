/*
 * Turns two build-time macros into constants that other files can use.
 */
#include "cli/build_config.hpp"

namespace lumivane::cli {

const std::string_view Version = LUMIVANE_VERSION;
const std::string_view DefaultServer = LUMIVANE_DEFAULT_SERVER;

} // namespace lumivane::cli
