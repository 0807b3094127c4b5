#pragma once

#include "formats/bytes.hpp"
#include "formats/error.hpp"
#include "formats/secret_bytes.hpp"

#include <cstddef>

namespace lumivane {

// HKDF with SHA-256 (RFC 5869). An empty salt means HashLen zero bytes. Fails only when
// OpenSSL refuses the parameters (an output over 255 * 32 bytes).
[[nodiscard]] Result<SecretBytes> HkdfSha256(BytesView ikm, BytesView salt, BytesView info,
                                             std::size_t length);

} // namespace lumivane
