#pragma once

namespace lumivane::cli {

// Initialises OpenSSL for the process; must come before any other OpenSSL call, as only the
// first initialisation chooses its options. In release builds OpenSSL then skips freeing its
// global state at exit, which the system does anyway; debug and sanitizer builds keep that
// clean-up so that a leak checker sees everything freed.
void SetUpOpenSsl();

} // namespace lumivane::cli
