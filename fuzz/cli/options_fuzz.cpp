#include "cli/get.hpp"
#include "cli/send.hpp"
#include "cli/status.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace lumivane;

namespace {

// The arguments after the command name: the input split at its zero bytes.
cli::Arguments argumentsOf(std::string_view text) {
  cli::Arguments args;
  for (std::size_t zero; (zero = text.find('\0')) != std::string_view::npos;) {
    args.emplace_back(text.substr(0, zero));
    text.remove_prefix(zero + 1);
  }
  if (!text.empty()) {
    args.emplace_back(text);
  }
  return args;
}

template <class Flags> void check(const cli::ParseResult<Flags>& parsed) {
  if (!parsed) {
    fuzz::Require(parsed.error().text.find("Usage of ") != std::string::npos,
                  "a stop shows the listing");
  }
}

} // namespace

// The first byte picks the option set, the rest is the command line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const cli::Arguments args =
      argumentsOf(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  switch (data[0] % 3) {
  case 0:
    check(cli::parseSend(args));
    break;
  case 1:
    check(cli::parseGet(args));
    break;
  default:
    check(cli::parseStatus(args));
    break;
  }
  return 0;
}
