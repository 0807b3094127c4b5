#include "cli/send.hpp"

#include "cli/build_config.hpp"
#include "cli/files.hpp"
#include "cli/local_time.hpp"
#include "cli/media_type.hpp"
#include "cli/passphrase.hpp"
#include "cli/path_name.hpp"
#include "cli/service_client.hpp"
#include "cli/standard_streams.hpp"
#include "envelope/content.hpp"
#include "formats/quote.hpp"
#include "service/operations.hpp"

#include <cstdlib>

namespace lumivane::cli {

namespace {

constexpr std::chrono::nanoseconds kDefaultTTL = std::chrono::hours(24);
constexpr std::int64_t kDefaultViews = 1;
constexpr char kServerVariable[] = "LUMIVANE_SERVER";
constexpr char kTypingHint[] =
    "enter the secret, then Ctrl-D on an empty line (not shown as you type): ";

Result<SecretString> fileContent(const std::string& path) {
  auto file = ReadFileUpTo(path, MaxFileBytes);
  if (!file) {
    return std::unexpected(file.error());
  }
  if (file->size > MaxFileBytes) {
    return Fail("file is " + std::to_string(file->size) + " bytes; the limit is " +
                std::to_string(MaxFileBytes));
  }
  std::string type = MediaTypeFor(Extension(path));
  if (type.empty()) {
    type = kDefaultMediaType;
  }
  return PackFile(LastComponent(path), type, file->bytes.view());
}

Result<SecretString> textContent(const Console& console, const std::string& format) {
  // Someone typing at a terminal needs to know how to end the input.
  auto text = console.in.ReadUpTo(MaxTextBytes + 1, Prompt{console.err, kTypingHint});
  if (!text) {
    return std::unexpected(text.error());
  }
  if (text->empty()) {
    return Fail("nothing on stdin (use --file to send a file)");
  }
  if (text->size() > MaxTextBytes) {
    return Fail("text is over " + std::to_string(MaxTextBytes) +
                " bytes; use --file for larger content");
  }
  return PackText(format, *text);
}

} // namespace

ParseResult<SendFlags> parseSend(ArgumentsView args) {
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

std::string server(const std::string& option) {
  if (!option.empty()) {
    return option;
  }
  const char* variable = std::getenv(kServerVariable);
  if (variable != nullptr && *variable != '\0') {
    return variable;
  }
  return std::string(DefaultServer);
}

Status send(const Console& console, const Deadline& deadline, const Parsed<SendFlags>& args) {
  const SendFlags& f = args.flags;
  // Parsing stopped at the operand, so the options after it (a passphrase file, say) would be
  // dropped without a word.
  if (!args.operands.empty()) {
    return Fail("usage: send takes no operand " + Quote(args.operands.front()) +
                " (options come first; send a file with --file PATH)");
  }
  // The link is the only way to the secret: one that cannot be shown must not be made.
  if (console.closed.out) {
    return Fail("standard output is closed: nowhere to print the link");
  }
  if (console.closed.outReadOnly) {
    return Fail("standard output is open for reading only: nowhere to print the link");
  }
  // Read through its name, a closed stdin would be an empty file: no content, or no passphrase.
  for (const std::string& named : {f.passphraseFile, f.file}) {
    if (auto readable = NotAClosedStream(console.closed, named); !readable) {
      return readable;
    }
  }
  // Everything is settled before the first request, so a mistake never creates a secret.
  auto secret = passphrase(f.passphraseFile, Asking::Twice);
  if (!secret) {
    return std::unexpected(secret.error());
  }
  auto content = f.file.empty() ? textContent(console, f.format) : fileContent(f.file);
  if (!content) {
    return std::unexpected(content.error());
  }
  auto client = clientFor(server(f.server));
  if (!client) {
    return std::unexpected(client.error());
  }
  const SendOptions options{.TTL = f.ttl,
                            .Views = f.views,
                            .Passphrase = SecretString(secret->view()),
                            .Short = f.shortLink,
                            .Status = f.status};
  auto sent = client->Send(deadline, *content, options);
  if (!sent) {
    return std::unexpected(sent.error());
  }
  // A link that did not arrive leaves a secret nobody can open: that is a failure. What follows
  // on stderr is only a report, and has nowhere else to go if it fails.
  if (auto shown = console.out.Write(sent->Link + "\n"); !shown) {
    return shown;
  }
  Print(console.err, "opens " + std::to_string(sent->MaxViews) + " time(s), expires " +
                         FormatRfc1123Local(sent->ExpiresAt) + "\n");
  if (!secret->empty()) {
    Print(console.err, "send the passphrase through a different channel\n");
  }
  if (!sent->StatusLink.empty()) {
    // Unlike the share link on stdout, this one is shown on the terminal: a control
    // character of the server's path would work it.
    Print(console.err, "status (keep private): " + EscapeControls(sent->StatusLink) + "\n");
  }
  return {};
}

} // namespace lumivane::cli
