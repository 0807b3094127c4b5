#pragma once

#include "formats/secret_bytes.hpp"

#include <cstddef>

namespace lumivane {

// Fills `size` bytes from the system's secure random source. Never fails: when the source
// fails the process writes one line to stderr and aborts, so callers never test a draw.
SecretBytes RandomBytes(std::size_t size);

} // namespace lumivane
