/*
 * Converts between hex text and raw bytes, two digits to a byte with the high nibble first.
 */
#pragma once

#include <string>
#include <string_view>

namespace lumivane::test {

// Test vectors are published in hex.
inline std::string FromHex(std::string_view hex) {
  // OR with 0x20 folds upper case into lower: 'A' (0x41) becomes 'a' (0x61), which gives 10.
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(nibble(hex[i]) << 4 | nibble(hex[i + 1]));
  }
  return out;
}

inline std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // Unsigned, so that a byte from 0x80 up still shifts to an index between 0 and 15.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

} // namespace lumivane::test
