#pragma once

#include "cli/console.hpp"
#include "cli/flags.hpp"
#include "cli/standard_streams.hpp"

namespace lumivane::cli {

// The program's entry: copies the arguments, hides them from the process list, dispatches the
// command word on the process's own streams (`closed`: those it was started without) and
// returns the exit status.
int run(int argc, char** argv, const ClosedStreams& closed);

// Dispatches args (the arguments after the program name) on console and returns the exit
// status: 0 on success and after help, 1 when a command fails (its error printed as one
// "lumivane-cli: " line), 2 on misuse (no argument, an unknown word, an option error).
int dispatch(const Console& console, ArgumentsView args);

} // namespace lumivane::cli
