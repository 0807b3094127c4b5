#include "cli/duration.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>

using namespace lumivane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto duration = cli::ParseDuration(text);
  if (!duration) {
    fuzz::Require(duration.error().message() == "parse error", "the one error text");
    return 0;
  }
  // The printed form, as in the option listing, reads back as the same duration.
  const auto again = cli::ParseDuration(cli::FormatDuration(*duration));
  fuzz::Require(again && *again == *duration, "format, parse");
  return 0;
}
