#pragma once

#include "formats/bytes.hpp"
#include "formats/error.hpp"

#include <string>

namespace lumivane::cli {

// Writes `data` to the user's chosen `path` directly: created with mode 0600 when absent,
// truncated when present. Errors carry the system's message, e.g. "open out.txt: Permission
// denied".
[[nodiscard]] Status WriteFile(const std::string& path, BytesView data);

} // namespace lumivane::cli
