#pragma once

#include "client/bytes.hpp"
#include "client/error.hpp"

#include <string>
#include <string_view>

namespace lumivane::cli {

inline constexpr std::string_view kFallbackFileName = "lumivane-file";

// Writes `data` to the user's chosen `path` directly: created with mode 0600 when absent,
// truncated when present. Errors carry the system's message, e.g. "open out.txt: Permission
// denied".
[[nodiscard]] Status WriteFile(const std::string& path, BytesView data);

// The local name for a file name chosen by the sender: control characters become "_", only the
// last path component is kept, and "", "." and ".." become "lumivane-file".
std::string SafeFileName(std::string_view sentName);

} // namespace lumivane::cli
