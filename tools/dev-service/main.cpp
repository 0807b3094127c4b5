// lumivane-dev-service: the stand-in service as a program, for local trials and demos.

#include "support/stand_in_service.hpp"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <string>
#include <string_view>

namespace {

constexpr int kMaxPort = 65535;
constexpr int kMaxPowBits = 256;
constexpr const char* kUsage =
    "usage: lumivane-dev-service [--port N] [--tls] [--pow-bits N] [--log]\n"
    "  --port N      listen on 127.0.0.1:N (default 0: a free port)\n"
    "  --tls         serve HTTPS with a certificate made at start\n"
    "  --pow-bits N  demand a proof of work of N bits (default 0: none)\n"
    "  --log         one line per request on stderr: method, path, status, body size\n"
    "Prints the origin on the first line of stdout and, with --tls, SSL_CERT_FILE=PATH of the\n"
    "certificate on the second; stops on SIGINT or SIGTERM. Like a real service it takes\n"
    "lifetimes of 5m to 168h and 1, 3 or 5 views.\n";

// Accepts only a whole decimal number from 0 to `max`. "80x" fails because parsing stops before
// the end, "-1" by range, and empty or overflowing text through `ec`.
std::optional<int> number(std::string_view text, int max) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > max) {
    return std::nullopt;
  }
  return value;
}

// Returns the exit status for main to pass on: 2 for a bad command line, against 1 for a service
// that failed.
int usageError(const std::string& message) {
  std::cerr << "lumivane-dev-service: " << message << "\n" << kUsage;
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  lumivane::test::StandInOptions options;
  // A service that runs for days keeps nothing of a request once it is answered.
  options.Record = false;
  // Arguments are handled from left to right, so a repeated option takes its last value and --help
  // exits before later arguments are looked at.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::cerr << kUsage;
      return 0;
    }
    if (arg == "--tls") {
      options.Tls = true;
      continue;
    }
    if (arg == "--log") {
      options.Log = [](const std::string& line) { std::cerr << line << std::endl; };
      continue;
    }
    // Without '=' find gives npos and the name is the whole argument; "--port=80" gives "--port".
    std::string_view name = arg.substr(0, arg.find('='));
    if (name != "--port" && name != "--pow-bits") {
      return usageError("unknown argument " + std::string(arg));
    }
    std::string_view value;
    if (name.size() < arg.size()) {
      // Skips the '='. "--port=" leaves an empty value, which number() refuses.
      value = arg.substr(name.size() + 1);
    } else if (i + 1 < argc) {
      // Consumes the next argument whatever it looks like: in "--port --tls" the value is "--tls",
      // refused as a number.
      value = argv[++i];
    } else {
      return usageError(std::string(arg) + " needs a value");
    }
    auto n = number(value, name == "--port" ? kMaxPort : kMaxPowBits);
    if (!n) {
      return usageError("bad value for " + std::string(name) + ": " + std::string(value));
    }
    if (name == "--port") {
      // The cast loses nothing, as number() has already limited the value to 65535.
      options.Port = static_cast<uint16_t>(*n);
    } else {
      options.PowBits = *n;
    }
  }

  // Blocked before any thread starts, so every thread inherits the mask and the signals wait
  // for sigwait below instead of interrupting the service at an unsafe point.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    lumivane::test::StandInService service(options);
    std::cout << service.origin() << '\n';
    if (options.Tls) {
      std::cout << "SSL_CERT_FILE=" << service.certFile() << '\n';
    }
    // Needed because stdout is buffered when it is a pipe, and main now blocks: a script waiting
    // for the origin would otherwise see nothing.
    std::cout.flush();
    int signal = 0;
    // Takes a stop signal even if it arrived earlier and is pending. Leaving the block then
    // destroys the service before main returns 0.
    sigwait(&stopSignals, &signal);
  } catch (const std::exception& e) {
    std::cerr << "lumivane-dev-service: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
