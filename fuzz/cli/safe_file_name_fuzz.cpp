#include "cli/path_name.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace lumivane;

namespace {

constexpr std::size_t kSmallestNameMax = 14;

bool isControl(unsigned char byte, unsigned char next) {
  return byte < 0x20 || byte == 0x7f || (byte == 0xc2 && next >= 0x80 && next <= 0x9f);
}

} // namespace

// The first byte picks the file system's name limit, the rest is the name the sender chose.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::size_t maxBytes = kSmallestNameMax + data[0];
  const std::string_view sent(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string name = cli::SafeFileName(sent, maxBytes);
  fuzz::Require(!name.empty() && name != "." && name != "..", "a name of its own");
  fuzz::Require(name.find_first_of("/\\") == std::string::npos, "a separator in the name");
  fuzz::Require(name[0] != '-' && name[0] != '.', "a leading - or .");
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto next = static_cast<unsigned char>(i + 1 < name.size() ? name[i + 1] : 0);
    fuzz::Require(!isControl(static_cast<unsigned char>(name[i]), next), "a control character");
  }
  // Room is left for the "-N" of a taken name; the fallback name is never cut.
  fuzz::Require(name.size() <= maxBytes - cli::kNumberSuffixRoom || name == cli::kFallbackFileName,
                "longer than the limit");
  return 0;
}
