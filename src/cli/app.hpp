#pragma once

namespace lumivane::cli {

// The program's entry: dispatches the command word and returns the exit status.
int run(int argc, char** argv);

} // namespace lumivane::cli
