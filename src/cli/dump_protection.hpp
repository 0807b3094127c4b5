#pragma once

namespace lumivane::cli {

// Makes the process non-dumpable (no core file, no tracing or reading of its memory by other
// processes of the same user) and sets its core-file limit, soft and hard, to 0, so that a
// key, a passphrase or a plaintext never reaches the disk or another process that way. Meant
// to run first thing in main; it cannot fail on Linux.
void forbidDumps();

} // namespace lumivane::cli
