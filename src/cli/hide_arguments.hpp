#pragma once

namespace lumivane::cli {

// Overwrites the process's own argument strings after the program name with zero bytes, in
// place, so that the process list (/proc/PID/cmdline, ps) no longer shows a link and its key.
// Call it once the arguments are copied. What the list showed before main ran stays possible.
void hideArguments(int argc, char** argv);

} // namespace lumivane::cli
