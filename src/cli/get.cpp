#include "cli/get.hpp"

#include "cli/file_output.hpp"
#include "cli/get_target.hpp"
#include "cli/link_operand.hpp"
#include "cli/passphrase.hpp"
#include "cli/path_name.hpp"
#include "cli/reorder.hpp"
#include "cli/service_client.hpp"
#include "cli/signal_hold.hpp"
#include "cli/standard_streams.hpp"
#include "envelope/content.hpp"
#include "envelope/link.hpp"
#include "service/operations.hpp"

#include <csignal>
#include <optional>

namespace lumivane::cli {

namespace {

// "-o -" names standard output, as for other tools; "./-" still names a file.
constexpr std::string_view kStandardOutput = "-";

// Saves a received file and gives the name written: the user's -o as asked, else the sender's
// name, which is outside input and so may only ever add a file.
Result<std::string> saveFile(GetTarget& target, const File& file, const std::string& output) {
  auto data = file.Bytes();
  if (!data) {
    return std::unexpected(data.error());
  }
  if (!output.empty()) {
    if (auto written = target.WriteOutput(*data); !written) {
      return std::unexpected(written.error());
    }
    return output;
  }
  return target.SaveNew(SafeFileName(file.Name, NameMax(".")), *data);
}

} // namespace

ParseResult<GetFlags> parseGet(ArgumentsView args) {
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
  const bool toStandardOutput = f.output == kStandardOutput;
  // Before the view is spent: what goes to a closed stdout is lost. A received file without -o
  // would not go there, but what the secret holds is known only once it is read.
  if (f.output.empty() || toStandardOutput) {
    if (console.closed.out) {
      return Fail("standard output is closed (use -o FILE)");
    }
    if (console.closed.outReadOnly) {
      return Fail("standard output is open for reading only (use -o FILE)");
    }
  }
  // -o /dev/stdout and the like would open the /dev/null standing in for a closed stream.
  if (const char* stream = ClosedStreamAt(console.closed, f.output); stream != nullptr) {
    return Fail(std::string(stream) + " is closed (use -o FILE)");
  }
  auto operand = linkOperand(console, args.operands[0]);
  if (!operand) {
    return std::unexpected(operand.error());
  }
  auto link = ParseLink(*operand);
  if (!link) {
    return std::unexpected(link.error());
  }
  if (auto readable = NotAClosedStream(console.closed, f.passphraseFile); !readable) {
    return readable;
  }
  auto secret = passphrase(f.passphraseFile, Asking::Once);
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
  // A file-size limit then fails the reservation with a message instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
  // Before the view is spent: a target that cannot be written must not cost the secret.
  std::optional<GetTarget> target;
  if (!toStandardOutput) {
    auto prepared = GetTarget::Prepare(f.output);
    if (!prepared) {
      return std::unexpected(prepared.error());
    }
    target.emplace(std::move(*prepared));
  }
  // From the moment the view is spent until the content is in place, ending the program would
  // lose the secret: the ending signals wait until get returns.
  std::optional<SignalHold> hold;
  GetResult got = client->Get(deadline, secret->view(), *link, [&hold] {
    if (!hold) {
      hold.emplace();
    }
  });
  if (!got.outcome) {
    return std::unexpected(got.outcome.error());
  }
  const Unpacked content = Unpack(got.plaintext);
  if (got.viewsLeft <= 0) {
    Print(console.err, "deleted from the server\n");
  } else {
    Print(console.err, "can be opened " + std::to_string(got.viewsLeft) + " more time(s)\n");
  }
  if (content.file && toStandardOutput) {
    auto data = content.file->Bytes();
    if (!data) {
      return std::unexpected(data.error());
    }
    return console.out.Write(*data);
  }
  if (content.file) {
    auto saved = saveFile(*target, *content.file, f.output);
    if (!saved) {
      return std::unexpected(saved.error());
    }
    Print(console.err, "saved " + *saved + "\n");
    return {};
  }
  if (!f.output.empty() && !toStandardOutput) {
    return target->WriteOutput(content.text);
  }
  return console.out.Write(content.text);
}

} // namespace lumivane::cli
