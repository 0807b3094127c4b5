/*
 * Turns the process's arguments into one command run and an exit status. The run function wraps
 * descriptors 0, 1 and 2 as a Console and hands it to dispatch, which calls dispatchWord and turns
 * a failed allocation into an ordinary error. The first argument selects the command, and
 * runCommand joins that command's parser to its body, so that parse stops and command errors are
 * printed, and exit statuses chosen, in one place.
 */
#include "cli/app.hpp"

#include "cli/build_config.hpp"
#include "cli/get.hpp"
#include "cli/hide_arguments.hpp"
#include "cli/send.hpp"
#include "cli/status.hpp"
#include "formats/deadline.hpp"

#include <chrono>
#include <csignal>
#include <new>
#include <string_view>
#include <vector>

namespace lumivane::cli {

namespace {

constexpr std::chrono::seconds kCommandTime(120);

constexpr int kExitOK = 0;
constexpr int kExitFailure = 1;
constexpr int kExitMisuse = 2;

void usage(Output& err) {
  std::string text =
      "lumivane-cli: end-to-end encrypted one-time secrets\n"
      "\n"
      "  lumivane-cli send [flags] < secret       encrypt stdin, print the link\n"
      "  lumivane-cli send --file PATH [flags]    send a file (up to 128 KB)\n"
      "  lumivane-cli get LINK [-o FILE]          open a link (uses up one view)\n"
      "  lumivane-cli status LINK [--burn]        check a status link, or burn the secret\n"
      "\n"
      "Passphrase: --passphrase-file FILE, or LUMIVANE_PASSPHRASE (never a flag\n"
      "value, so it stays out of shell history and process lists).\n"
      "Server: --server URL or LUMIVANE_SERVER (default ";
  text += DefaultServer;
  text += ").\n";
  Print(err, text);
}

// Parses, then runs the command body; a parse stop is printed here, not in the command.
template <class Flags>
int runCommand(const Console& console, const Deadline& deadline, ParseResult<Flags> parsed,
               Status (*body)(const Console&, const Deadline&, const Parsed<Flags>&)) {
  // A request for help also arrives as a parse stop: its text goes to standard error like that of
  // a mistake, but the status is 0 rather than 2.
  if (!parsed) {
    Print(console.err, parsed.error().text);
    return parsed.error().kind == ParseStop::Kind::Help ? kExitOK : kExitMisuse;
  }
  const Status outcome = body(console, deadline, *parsed);
  if (!outcome) {
    Print(console.err, "lumivane-cli: " + outcome.error().message() + "\n");
    return kExitFailure;
  }
  return kExitOK;
}

int dispatchWord(const Console& console, ArgumentsView args) {
  if (args.empty()) {
    usage(console.err);
    return kExitMisuse;
  }
  // The clock starts before the flags are parsed, and the command body gets this same deadline.
  const Deadline deadline = Deadline::After(kCommandTime);
  const std::string_view word = args[0];
  // The check for empty args above keeps both args[0] and this subspan in range; after a lone
  // word, rest is empty.
  const auto rest = args.subspan(1);
  if (word == "send") {
    return runCommand(console, deadline, parseSend(rest), send);
  }
  if (word == "get") {
    return runCommand(console, deadline, parseGet(rest), get);
  }
  if (word == "status") {
    return runCommand(console, deadline, parseStatus(rest), status);
  }
  if (word == "-h" || word == "help" || word == "--help") {
    usage(console.err);
    return kExitOK;
  }
  if (word == "version" || word == "--version") {
    Print(console.out, std::string(Version) + "\n");
    return kExitOK;
  }
  usage(console.err);
  return kExitMisuse;
}

} // namespace

int dispatch(const Console& console, ArgumentsView args) {
  // Inputs are bounded, so this is a machine short of memory: one line, not an abort.
  try {
    return dispatchWord(console, args);
  } catch (const std::bad_alloc&) {
    Print(console.err, "lumivane-cli: out of memory\n");
    return kExitFailure;
  }
}

int run(int argc, char** argv, const ClosedStreams& closed) {
  // A closed stdout must come back as get's write error, not end the process unreported.
  std::signal(SIGPIPE, SIG_IGN);
  FdInput in(0, "/dev/stdin");
  FdOutput out(1, "/dev/stdout");
  FdOutput err(2, "/dev/stderr");
  // With argc 0 there is no program name to skip, so the range starts and ends at argv and args is
  // empty.
  const Arguments args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Must come after the copy into args, which dispatch still reads.
  hideArguments(argc, argv);
  return dispatch(Console{in, out, err, closed}, args);
}

} // namespace lumivane::cli
