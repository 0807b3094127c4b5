#pragma once

#include "formats/bytes.hpp"

namespace lumivane::test {

// The gzip form (RFC 1952) of data, as a server sends it with "Content-Encoding: gzip".
// Throws std::runtime_error when zlib fails.
Bytes Gzip(BytesView data);

} // namespace lumivane::test
