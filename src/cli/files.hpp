#pragma once

#include "client/error.hpp"
#include "client/secret_bytes.hpp"

#include <string>
#include <string_view>

namespace lumivane::cli {

// The error of a failed system call on a file, worded "OP PATH: reason" with the platform's
// reason for errnum, e.g. "open notes.txt: No such file or directory".
Error SystemError(std::string_view op, std::string_view path, int errnum);

// Reads the whole file (regular file, pipe or device) into a buffer that wipes itself, so that
// no copy of a secret is left behind. Errors: SystemError of "open" or "read".
[[nodiscard]] Result<SecretBytes> ReadFile(const std::string& path);

} // namespace lumivane::cli
