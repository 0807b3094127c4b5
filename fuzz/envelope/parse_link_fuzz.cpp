/*
 * Feeds arbitrary text to ParseLink and checks both outcomes. A refusal must carry one of four
 * fixed messages; an accepted link must have a key of one of two lengths, an id that matches the
 * pattern and a base whose host libcurl reads the same way. The accepted link is then written out,
 * parsed a second time and compared with the first result.
 */
#include "envelope/keys.hpp"
#include "envelope/link.hpp"
#include "formats/base64.hpp"
#include "fuzz_check.hpp"
#include "libcurl_host.hpp"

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
  const std::size_t separator = link->Base.find("://");
  fuzz::Require(separator != std::string::npos, "base without scheme");
  fuzz::RequireLibcurlReadsTheSameHost(std::string_view(link->Base).substr(0, separator),
                                       std::string_view(link->Base).substr(separator + 3));

  // The link as send writes it, from what was read, reads back the same.
  const std::string fragment = EncodeUrl64(link->Key.view()) +
                               (link->NeedsPassphrase ? "." + std::string(kPassphraseMark) : "");
  const auto again = ParseLink(WriteShareLink(link->Base, fragment));
  fuzz::Require(again.has_value(), "a written link reads back");
  // The id is compared with the one derived from the key, not with link->ID: the link is written
  // from base and fragment alone, so an id in the first text does not reach it.
  fuzz::Require(again->Base == link->Base && again->Key.view() == link->Key.view() &&
                    again->NeedsPassphrase == link->NeedsPassphrase &&
                    again->ID == DeriveID(link->Key.view()),
                "a written link reads back the same");
  return 0;
}
