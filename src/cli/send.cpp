#include "cli/send.hpp"

namespace lumivane::cli {

namespace {

constexpr std::chrono::nanoseconds kDefaultTTL = std::chrono::hours(24);
constexpr std::int64_t kDefaultViews = 1;

} // namespace

ParseResult<SendFlags> parseSend(std::span<const std::string> args) {
  Parsed<SendFlags> parsed;
  SendFlags& f = parsed.flags;
  FlagSet set("send");
  set.String("server", &f.server, "server URL");
  set.String("file", &f.file, "send this file instead of stdin");
  set.Duration("ttl", &f.ttl, kDefaultTTL,
               "expires after (5m to 168h); the web page offers 15m, 1h, 24h, 72h, 168h");
  set.Int("views", &f.views, kDefaultViews, "can be opened 1, 3 or 5 times");
  set.Bool("short", &f.shortLink, "short link (AES-128 key)");
  set.Bool("status", &f.status, "also print a private status link (read receipt, burn)");
  set.String("format", &f.format,
             "text format for highlighting: json, yaml, go, ... (default plain)");
  set.String("passphrase-file", &f.passphraseFile, "read the passphrase from this file");
  auto operands = set.Parse(args);
  if (!operands) {
    return std::unexpected(std::move(operands.error()));
  }
  parsed.operands = std::move(*operands);
  return parsed;
}

Status send(const Console&, const Deadline&, const Parsed<SendFlags>&) {
  return Fail("send is not implemented yet");
}

} // namespace lumivane::cli
