#pragma once

#include "formats/bytes.hpp"
#include "formats/error.hpp"

#include <string>
#include <string_view>

namespace lumivane {

// std64: standard alphabet ("+", "/") with "=" padding (RFC 4648 section 4).
// url64: URL-safe alphabet ("-", "_") without padding (RFC 4648 section 5).
// Both decoders skip carriage returns and line feeds anywhere and accept non-zero leftover
// bits in the last character. std64 requires the padding; url64 rejects any "=".
// A decoding error names the offset of the first bad byte in the input.

std::string EncodeStd64(BytesView data);
std::string EncodeUrl64(BytesView data);

[[nodiscard]] Result<Bytes> DecodeStd64(std::string_view text);
[[nodiscard]] Result<Bytes> DecodeUrl64(std::string_view text);

} // namespace lumivane
