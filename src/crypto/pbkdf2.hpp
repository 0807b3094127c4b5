#pragma once

#include "formats/bytes.hpp"
#include "formats/secret_bytes.hpp"

#include <cstddef>
#include <cstdint>

namespace lumivane {

// PBKDF2 with HMAC-SHA256 (RFC 8018 section 5.2) giving `length` bytes; an `iterations` of 0
// counts as 1. The result is key material and wipes itself.
SecretBytes Pbkdf2HmacSha256(BytesView password, BytesView salt, std::uint32_t iterations,
                             std::size_t length);

} // namespace lumivane
