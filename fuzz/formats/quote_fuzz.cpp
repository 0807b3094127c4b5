/*
 * Runs the same arbitrary bytes, valid UTF-8 or not, through Quote and EscapeControls and decodes
 * each result rune by rune. Quote must give printable text between double quotes; EscapeControls
 * must leave no control character and give at least as many bytes as it got.
 */
#include "formats/quote.hpp"
#include "formats/unicode_category.hpp"
#include "formats/utf8.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>

using namespace lumivane;

namespace {

bool control(char32_t rune) {
  return rune < 0x20 || (rune >= 0x7f && rune <= 0x9f);
}

// Every code point of `text`, which must be valid UTF-8, passes `allowed`.
template <class Allowed> bool eachRune(std::string_view text, Allowed allowed) {
  while (!text.empty()) {
    const DecodedRune decoded = DecodeRune(text);
    // A replacement character of size 1 marks a byte that did not decode; a U+FFFD written in the
    // text takes three bytes and goes on to `allowed`.
    if ((decoded.rune == kReplacementChar && decoded.size == 1) || !allowed(decoded.rune)) {
      return false;
    }
    text.remove_prefix(decoded.size);
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::string quoted = Quote(text);
  // The size test keeps a lone quote from counting as both ends, and size() - 2 below from
  // wrapping around.
  fuzz::Require(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"', "quotes");
  const std::string_view inside = std::string_view(quoted).substr(1, quoted.size() - 2);
  fuzz::Require(
      eachRune(inside,
               [](char32_t rune) { return rune < 0x80 ? !control(rune) : IsGraphic(rune); }),
      "Quote shows only printable UTF-8");

  const std::string shown = EscapeControls(text);
  fuzz::Require(eachRune(shown, [](char32_t rune) { return !control(rune); }),
                "EscapeControls leaves no control");
  fuzz::Require(shown.size() >= text.size(), "nothing dropped");
  return 0;
}
