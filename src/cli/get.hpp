#pragma once

#include "cli/console.hpp"
#include "cli/flags.hpp"
#include "formats/deadline.hpp"
#include "formats/error.hpp"

#include <span>
#include <string>

namespace lumivane::cli {

// The options of "get".
struct GetFlags {
  std::string output; // "o"
  std::string passphraseFile;
};

// Parses the arguments after "get", reordered first so that options may follow the link.
[[nodiscard]] ParseResult<GetFlags> parseGet(ArgumentsView args);

// Runs "get": refuses a closed stdout unless -o names a file ("standard output is closed (use
// -o FILE)"), parses the link (for "-", read from stdin), settles the passphrase (a ".p" link
// without one fails before any request), makes sure the target can be written
// (GetTarget::Prepare, before any request), reads the secret from the link's own origin (one
// view used), reports the views left on stderr, and delivers the text to stdout or -o, or saves
// a packed file: under -o as given, else under the sender's name made safe and never replacing
// anything ("saved NAME"). "-o -" is stdout, for a packed file's bytes too (nothing is saved).
// From the read reply on, SIGINT, SIGTERM, SIGHUP and SIGQUIT wait until get returns
// (SignalHold), so that they cannot cost the secret.
[[nodiscard]] Status get(const Console& console, const Deadline& deadline,
                         const Parsed<GetFlags>& args);

} // namespace lumivane::cli
