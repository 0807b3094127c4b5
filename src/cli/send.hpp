#pragma once

#include "cli/console.hpp"
#include "cli/flags.hpp"
#include "formats/deadline.hpp"
#include "formats/error.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace lumivane::cli {

// The options of "send".
struct SendFlags {
  std::string server;
  std::string file;
  std::chrono::nanoseconds ttl{};
  std::int64_t views = 0;
  bool shortLink = false; // "short"
  bool status = false;
  std::string format;
  std::string passphraseFile;
};

// Parses the arguments after "send" (options first; operands are kept, for send to refuse).
[[nodiscard]] ParseResult<SendFlags> parseSend(ArgumentsView args);

inline constexpr std::size_t MaxTextBytes = 24576;  // from standard input, before any header
inline constexpr std::size_t MaxFileBytes = 131072; // with --file

// The service origin: the --server value when not empty, else LUMIVANE_SERVER when not empty,
// else DefaultServer.
std::string server(const std::string& option);

// Runs "send": refuses any operand ("usage: send takes no operand ...") and a closed stdout,
// settles the passphrase, then the content (stdin or --file, within the limits), then the
// server, and only then creates the secret; prints the share link on stdout, a failure to
// write it being the command's error, and the views, expiry, passphrase reminder and status
// link on stderr, whose failures are not reported.
[[nodiscard]] Status send(const Console& console, const Deadline& deadline,
                          const Parsed<SendFlags>& args);

} // namespace lumivane::cli
