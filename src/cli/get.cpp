#include "cli/get.hpp"

#include "cli/file_output.hpp"
#include "cli/passphrase.hpp"
#include "cli/path_name.hpp"
#include "cli/reorder.hpp"
#include "cli/service_client.hpp"
#include "client/content.hpp"
#include "client/link.hpp"
#include "client/operations.hpp"

namespace lumivane::cli {

namespace {

// Saves a received file and gives the name written: the user's -o as asked (created or
// truncated), else the sender's name, which is outside input and so may only ever add a file.
Result<std::string> saveFile(const File& file, const std::string& output) {
  auto data = file.Bytes();
  if (!data) {
    return std::unexpected(data.error());
  }
  if (!output.empty()) {
    if (auto written = WriteFile(output, *data); !written) {
      return std::unexpected(written.error());
    }
    return output;
  }
  return SaveNewFile(SafeFileName(file.Name, NameMax(".")), *data);
}

} // namespace

ParseResult<GetFlags> parseGet(std::span<const std::string> args) {
  Parsed<GetFlags> parsed;
  FlagSet set("get");
  set.String("o", &parsed.flags.output,
             "write to this file (default: stdout, or the sent file name for files)");
  set.String("passphrase-file", &parsed.flags.passphraseFile, "read the passphrase from this file");
  auto operands = set.Parse(reorder(args));
  if (!operands) {
    return std::unexpected(std::move(operands.error()));
  }
  parsed.operands = std::move(*operands);
  return parsed;
}

Status get(const Console& console, const Deadline& deadline, const Parsed<GetFlags>& args) {
  const GetFlags& f = args.flags;
  if (args.operands.size() != 1) {
    return Fail("usage: lumivane-cli get LINK [-o FILE]");
  }
  auto link = ParseLink(args.operands[0]);
  if (!link) {
    return std::unexpected(link.error());
  }
  auto secret = passphrase(f.passphraseFile);
  if (!secret) {
    return std::unexpected(secret.error());
  }
  if (link->NeedsPassphrase && secret->empty()) {
    return Fail("this link needs a passphrase: set LUMIVANE_PASSPHRASE or --passphrase-file (a "
                "wrong one still uses up the view)");
  }
  // Always the origin named in the link, never --server or LUMIVANE_SERVER.
  auto client = clientFor(link->Base);
  if (!client) {
    return std::unexpected(client.error());
  }
  GetResult got = client->Get(deadline, secret->view(), *link);
  if (!got.error) {
    return std::unexpected(got.error.error());
  }
  const Unpacked content = Unpack(got.plaintext);
  if (got.viewsLeft <= 0) {
    Print(console.err, "deleted from the server\n");
  } else {
    Print(console.err, "can be opened " + std::to_string(got.viewsLeft) + " more time(s)\n");
  }
  if (content.file) {
    auto saved = saveFile(*content.file, f.output);
    if (!saved) {
      return std::unexpected(saved.error());
    }
    Print(console.err, "saved " + *saved + "\n");
    return {};
  }
  if (!f.output.empty()) {
    return WriteFile(f.output, content.text);
  }
  return console.out.Write(content.text);
}

} // namespace lumivane::cli
