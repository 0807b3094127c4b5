#pragma once

#include "cli/console.hpp"
#include "cli/flags.hpp"
#include "client/deadline.hpp"
#include "client/error.hpp"

#include <chrono>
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

// Parses the arguments after "send" (options first; operands are kept but not used).
[[nodiscard]] ParseResult<SendFlags> parseSend(std::span<const std::string> args);

// Runs "send" with parsed arguments.
[[nodiscard]] Status send(const Console& console, const Deadline& deadline,
                          const Parsed<SendFlags>& args);

} // namespace lumivane::cli
