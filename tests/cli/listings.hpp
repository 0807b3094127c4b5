/*
 * Holds the exact usage texts that the parser tests expect. They are compared character for
 * character, so the tabs, line breaks and defaults matter, and a change to an option's help has to
 * be repeated here. The constants are inline, so several test files can include them without
 * clashing definitions.
 */
#pragma once

#include <string_view>

namespace lumivane::cli::test {

// The option listings of the three commands, as written to standard error.

inline constexpr std::string_view kSendListing =
    "Usage of send:\n"
    "  -file string\n"
    "    \tsend this file instead of stdin\n"
    "  -format string\n"
    "    \ttext format for highlighting: json, yaml, go, ... (default plain)\n"
    "  -passphrase-file string\n"
    "    \tread the passphrase from this file\n"
    "  -server string\n"
    "    \tserver URL\n"
    "  -short\n"
    "    \tshort link (AES-128 key)\n"
    "  -status\n"
    "    \talso print a private status link (read receipt, burn)\n"
    "  -ttl duration\n"
    "    \texpires after (5m to 168h); the web page offers 15m, 1h, 24h, 72h, 168h (default "
    "24h0m0s)\n"
    "  -views int\n"
    "    \tcan be opened 1, 3 or 5 times (default 1)\n";

// A help stop of get equals this text; an error stop has its own line in front.
inline constexpr std::string_view kGetListing =
    "Usage of get:\n"
    "  -o string\n"
    "    \twrite to this file (default: stdout, or the sent file name for files)\n"
    "  -passphrase-file string\n"
    "    \tread the passphrase from this file\n";

// "-burn" has no type word after it because it is a switch and takes no value.
inline constexpr std::string_view kStatusListing = "Usage of status:\n"
                                                   "  -burn\n"
                                                   "    \tdelete the secret now\n";

} // namespace lumivane::cli::test
