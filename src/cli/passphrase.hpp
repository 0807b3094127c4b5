#pragma once

#include "client/error.hpp"
#include "client/secret_bytes.hpp"

#include <string>

namespace lumivane::cli {

// The environment variable that holds the passphrase when no file is named.
inline constexpr char kPassphraseVariable[] = "LUMIVANE_PASSPHRASE";

// With a file named: its whole content without the carriage returns and line feeds at its end
// (the environment is not consulted, even when the file gives an empty passphrase); a file that
// cannot be read gives ReadFile's error, which names the path but never the content. Without:
// LUMIVANE_PASSPHRASE, empty when unset.
[[nodiscard]] Result<SecretBytes> passphrase(const std::string& file);

} // namespace lumivane::cli
