#include "cli/status.hpp"

#include "cli/link_operand.hpp"
#include "cli/reorder.hpp"
#include "cli/service_client.hpp"
#include "cli/value_format.hpp"
#include "envelope/link.hpp"
#include "formats/quote.hpp"
#include "formats/url.hpp"
#include "service/operations.hpp"

namespace lumivane::cli {

namespace {

constexpr char kDash[] = "\u2014";

// The reply's value under key, or null when absent.
const nlohmann::json* lookup(const JsonMap& reply, const std::string& key) {
  const auto it = reply.find(key);
  return it == reply.end() ? nullptr : &it->second;
}

// %v of a value that the service chose, without the controls that would forge a row of the
// table or reach the terminal as escape sequences.
std::string shown(const nlohmann::json& value) {
  return EscapeControls(FormatValue(value));
}

// The shown value under key; an absent one prints as null does, "<nil>". Values are passed by
// reference throughout: copying a reply nested thousands deep would recurse once per level.
std::string plain(const JsonMap& reply, const std::string& key) {
  static const nlohmann::json null;
  const nlohmann::json* value = lookup(reply, key);
  return shown(value == nullptr ? null : *value);
}

std::string table(const JsonMap& reply) {
  return "state:        " + plain(reply, "state") + "\n" +
         "views left:   " + plain(reply, "views_left") + " of " + plain(reply, "max_views") + "\n" +
         "expires:      " + shown(orDash(lookup(reply, "expires_at"))) + "\n" +
         "first opened: " + shown(orDash(lookup(reply, "first_opened_at"))) + "\n" +
         "last opened:  " + shown(orDash(lookup(reply, "last_opened_at"))) + "\n";
}

} // namespace

ParseResult<StatusFlags> parseStatus(ArgumentsView args) {
  Parsed<StatusFlags> parsed;
  FlagSet set("status");
  set.Bool("burn", &parsed.flags.burn, "delete the secret now");
  auto operands = set.Parse(reorder(args));
  if (!operands) {
    return std::unexpected(std::move(operands.error()));
  }
  parsed.operands = std::move(*operands);
  return parsed;
}

const nlohmann::json& orDash(const nlohmann::json* value) {
  static const nlohmann::json dash = kDash;
  if (value == nullptr || value->is_null()) {
    return dash;
  }
  return *value;
}

Status status(const Console& console, const Deadline& deadline, const Parsed<StatusFlags>& args) {
  if (args.operands.size() != 1) {
    return Fail("usage: lumivane-cli status LINK [--burn]");
  }
  // Not trimmed on the command line: a status link is taken exactly as given there.
  auto operand = linkOperand(console, args.operands[0]);
  if (!operand) {
    return std::unexpected(operand.error());
  }
  auto url = ParseUrl(*operand);
  if (!url || url->path != kStatusPath || url->host.empty()) {
    return Fail("not a status link (https://host/st#...)");
  }
  // Always the origin named in the link, never --server or LUMIVANE_SERVER.
  auto client = clientFor(url->scheme + "://" + url->host);
  if (!client) {
    return std::unexpected(client.error());
  }
  auto reply = client->Status(deadline, *operand, args.flags.burn);
  if (!reply) {
    return std::unexpected(reply.error());
  }
  Print(console.out, table(*reply));
  return {};
}

} // namespace lumivane::cli
