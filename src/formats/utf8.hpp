#pragma once

#include <cstddef>
#include <string_view>

namespace lumivane {

inline constexpr char32_t kReplacementChar = U'\uFFFD';

struct DecodedRune {
  char32_t rune;
  std::size_t size; // bytes of `text` the rune takes
};

// The code point at the start of `text`, which must not be empty. An invalid or truncated
// sequence, an overlong form, a surrogate or a value above U+10FFFF gives U+FFFD with size 1,
// so that callers step over bad bytes one at a time.
DecodedRune DecodeRune(std::string_view text);

// `text` without white space (Unicode's White_Space property) at either end.
std::string_view TrimSpace(std::string_view text);

} // namespace lumivane
