#pragma once

#include "crypto/aead.hpp"
#include "formats/bytes.hpp"
#include "formats/error.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace lumivane {

inline constexpr std::string_view IDLabel = "lumivane/id v1";
inline constexpr std::string_view StatusLabel = "lumivane/status v1";
inline constexpr std::size_t kLinkKeyBytes = 32;
inline constexpr std::size_t kShortLinkKeyBytes = 16;
inline constexpr std::size_t kStatusKeyBytes = 16;
inline constexpr std::size_t kSaltBytes = 16;
inline constexpr std::size_t kIdBytes = 16;
inline constexpr unsigned kPassphraseIterations = 600000;

// The identifier of `key` under `label`: 16 bytes of HKDF-SHA256 (no salt) in url64, always 22
// characters matching idPattern. Aborts the process if the derivation fails, which cannot
// happen for a 16-byte output.
std::string Tag(BytesView key, std::string_view label);

// The secret's identifier: Tag(key, IDLabel).
std::string DeriveID(BytesView key);

// Whether `text` as a whole matches idPattern, "^[A-Za-z0-9_-]{22}$": exactly 22 characters of
// the URL-safe Base64 alphabet, nothing before or after (not even a final line break).
bool MatchesIdPattern(std::string_view text);

// The cipher for a secret: the key itself, or with a non-empty passphrase the key XORed with
// PBKDF2-HMAC-SHA256(passphrase, salt, 600000, key length). The caller's key is not changed.
// Fails only for a key length AES refuses (not 16, 24 or 32).
[[nodiscard]] Result<Aead> aesKey(BytesView key, BytesView passphrase, BytesView salt);

} // namespace lumivane
