/*
 * Parses arbitrary text as a URL: a refusal must give a one-line error, and an accepted URL must
 * have a lower-case scheme, no control bytes in scheme or host, and a host that libcurl reads the
 * same way.
 */
#include "formats/url.hpp"
#include "fuzz_check.hpp"
#include "libcurl_host.hpp"

#include <cstddef>
#include <cstdint>

using namespace lumivane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto url = ParseUrl(text);
  if (!url) {
    fuzz::Require(fuzz::OneLine(url.error().message()), "error on one line");
    return 0;
  }
  for (const char c : url->scheme) {
    fuzz::Require(!(c >= 'A' && c <= 'Z'), "scheme in lower case");
  }
  // Control bytes are refused anywhere; only percent escapes in path and fragment make them.
  for (const std::string* part : {&url->scheme, &url->host}) {
    for (const char c : *part) {
      // Where char is signed, bytes from 0x80 up would be negative without the cast and fail the
      // >= 0x20 test.
      const auto byte = static_cast<unsigned char>(c);
      fuzz::Require(byte >= 0x20 && byte != 0x7f, "control byte in scheme or host");
    }
  }
  fuzz::RequireLibcurlReadsTheSameHost(url->scheme, url->host);
  return 0;
}
