#pragma once

namespace lumivane::cli {

// Zeroes the vector registers (x86-64; elsewhere it does nothing). The C library's copying
// routines leave in them the last bytes they moved, a secret's among them, and a lazy symbol
// lookup or a signal at exit writes them onto the stack: call once the secrets are wiped.
void clearVectorRegisters();

} // namespace lumivane::cli
