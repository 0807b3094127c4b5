#pragma once

#include <string>
#include <string_view>

namespace lumivane {

// Byte strings (keys, nonces, plaintexts, ciphertexts) are held in std::string: it is
// byte-safe, and most of them end up in I/O or JSON as text anyway.
using Bytes = std::string;
using BytesView = std::string_view;

} // namespace lumivane
