#pragma once

#include "cli/fd.hpp"
#include "formats/error.hpp"
#include "formats/secret_bytes.hpp"

#include <cstddef>
#include <string>

namespace lumivane::cli {

inline constexpr char kPassphrasePrompt[] = "passphrase: ";
inline constexpr char kPassphraseAgainPrompt[] = "passphrase (again): ";

// How often a passphrase typed at a terminal is asked for: twice where a typing mistake would
// seal the secret under a passphrase nobody knows.
enum class Asking { Once, Twice };

// The passphrase typed at the terminal `in` (opened from `path`) after kPassphrasePrompt, and
// with Asking::Twice once more after kPassphraseAgainPrompt, both written to that terminal;
// without its final line ending, and of at most `limit` bytes. Errors: an empty answer ("no
// passphrase was typed": the user asked for one), answers that differ ("passphrases do not
// match"), `tooLong` for one over `limit`, and the read errors of ReadTyped.
[[nodiscard]] Result<SecretBytes> AskPassphrase(const Fd& in, const std::string& path,
                                                Asking asking, std::size_t limit,
                                                const Error& tooLong);

} // namespace lumivane::cli
