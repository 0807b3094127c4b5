#pragma once

#include "client/bytes.hpp"
#include "client/error.hpp"

#include <string>

namespace lumivane::cli {

// Writes `data` to the user's chosen `path`: created with mode 0600 when absent, truncated when
// present. Errors carry the system's message, e.g. "open out.txt: Permission denied".
[[nodiscard]] Status WriteFile(const std::string& path, BytesView data);

// Saves `data` under `name` without ever replacing or following anything that exists there: the
// file is created exclusively (mode 0600), and when the name is taken the first free one of
// "base-1.ext", "base-2.ext", ... is used. Returns the name written.
[[nodiscard]] Result<std::string> SaveNewFile(const std::string& name, BytesView data);

} // namespace lumivane::cli
