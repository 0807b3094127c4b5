#include "formats/base64.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>

using namespace lumivane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // As text: whatever decodes must encode to a text that decodes to the same bytes.
  if (const auto decoded = DecodeUrl64(input)) {
    const auto again = DecodeUrl64(EncodeUrl64(*decoded));
    fuzz::Require(again && *again == *decoded, "decode, encode, decode");
  } else {
    fuzz::Require(fuzz::OneLine(decoded.error().message()), "error on one line");
  }
  // As bytes: encoding then decoding gives them back.
  const auto back = DecodeUrl64(EncodeUrl64(input));
  fuzz::Require(back && *back == input, "encode, decode");
  return 0;
}
