#include "envelope/keys.hpp"
#include "envelope/link.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

using namespace lumivane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto link = ParseLink(text);
  if (!link) {
    // The documented errors are all there is: none of them can carry the key.
    static const std::set<std::string, std::less<>> known = {
        "not a link", "link is incomplete: the key after # is missing",
        "link is incomplete: bad key after #", "bad id in link"};
    fuzz::Require(known.contains(link.error().message()), "an undocumented ParseLink error");
    return 0;
  }
  fuzz::Require(link->Key.size() == kLinkKeyBytes || link->Key.size() == kShortLinkKeyBytes,
                "key length");
  fuzz::Require(MatchesIdPattern(link->ID), "id pattern");
  fuzz::Require(link->Base.find("://") != std::string::npos, "base without scheme");
  return 0;
}
