#pragma once

#include "cli/terminal/passphrase_prompt.hpp"
#include "formats/error.hpp"
#include "formats/secret_bytes.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace lumivane::cli {

// The environment variable that holds the passphrase when no file is named.
inline constexpr char kPassphraseVariable[] = "LUMIVANE_PASSPHRASE";

// The most a passphrase file may hold, its line endings included.
inline constexpr std::size_t kMaxPassphraseBytes = 64 * 1024;

// With a file named: its whole content without the carriage returns and line feeds at its end
// (the environment is not consulted, even when the file gives an empty passphrase); a file of
// more than kMaxPassphraseBytes is refused ("passphrase file PATH is over 65536 bytes"). A
// file that is a terminal is asked (AskPassphrase, `asking` times), and an empty answer
// refused. A file that cannot be read gives the SystemError of the failed call, which names
// the path but never the content. Without a file: LUMIVANE_PASSPHRASE, empty when unset; its
// value is overwritten in place once copied.
[[nodiscard]] Result<SecretBytes> passphrase(const std::string& file, Asking asking);

// `text` without the carriage returns and line feeds at its end, any number in any mix.
std::string_view WithoutFinalLineEndings(std::string_view text);

} // namespace lumivane::cli
