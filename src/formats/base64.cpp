#include "formats/base64.hpp"

#include <array>
#include <cstdint>
#include <openssl/crypto.h>

namespace lumivane {
namespace {

constexpr std::string_view kStdAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char kPad = '=';
constexpr std::uint8_t kInvalid = 0xff;

using DecodeTable = std::array<std::uint8_t, 256>;

constexpr DecodeTable makeTable(std::string_view alphabet) {
  DecodeTable table{};
  table.fill(kInvalid);
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr DecodeTable kStdTable = makeTable(kStdAlphabet);
constexpr DecodeTable kUrlTable = makeTable(kUrlAlphabet);

std::string encode(BytesView data, std::string_view alphabet, bool pad) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    std::uint32_t v = static_cast<unsigned char>(data[i]) << 16 |
                      static_cast<unsigned char>(data[i + 1]) << 8 |
                      static_cast<unsigned char>(data[i + 2]);
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    out += alphabet[v >> 6 & 63];
    out += alphabet[v & 63];
  }
  const std::size_t rest = data.size() - i;
  if (rest == 0) {
    return out;
  }
  std::uint32_t v = static_cast<unsigned char>(data[i]) << 16;
  if (rest == 2) {
    v |= static_cast<unsigned char>(data[i + 1]) << 8;
  }
  out += alphabet[v >> 18 & 63];
  out += alphabet[v >> 12 & 63];
  if (rest == 2) {
    out += alphabet[v >> 6 & 63];
  }
  if (pad) {
    out.append(3 - rest, kPad);
  }
  return out;
}

std::unexpected<Error> illegalAt(std::size_t offset) {
  return Fail("illegal base64 data at input byte " + std::to_string(offset));
}

bool isLineBreak(char c) {
  return c == '\r' || c == '\n';
}

// Decodes quantum by quantum; `padded` selects the std64 rules for "=".
Result<Bytes> decode(std::string_view text, const DecodeTable& table, bool padded) {
  Bytes out;
  // Reserved once, so no partial copy is left in a freed block; wiped when the text is refused,
  // because a decoded key is a secret even in part.
  out.reserve(text.size() / 4 * 3 + 3);
  const auto refuse = [&out](std::size_t offset) {
    OPENSSL_cleanse(out.data(), out.size());
    return illegalAt(offset);
  };
  std::uint32_t acc = 0;
  int held = 0; // sextets in acc
  int pads = 0; // "=" seen
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (isLineBreak(c)) {
      continue;
    }
    if (c == kPad) {
      // Padding may only complete a quantum that holds two or three sextets.
      if (!padded || held < 2) {
        return refuse(i);
      }
      ++pads;
      if (held + pads > 4) {
        return refuse(i);
      }
      continue;
    }
    if (pads > 0) {
      return refuse(i); // data after padding
    }
    const std::uint8_t v = table[static_cast<unsigned char>(c)];
    if (v == kInvalid) {
      return refuse(i);
    }
    acc = acc << 6 | v;
    if (++held == 4) {
      out += static_cast<char>(acc >> 16 & 0xff);
      out += static_cast<char>(acc >> 8 & 0xff);
      out += static_cast<char>(acc & 0xff);
      acc = 0;
      held = 0;
    }
  }
  if (held == 0) {
    return out;
  }
  if (held == 1 || (padded && held + pads != 4)) {
    return refuse(text.size());
  }
  if (held == 2) {
    out += static_cast<char>(acc >> 4 & 0xff);
  } else {
    out += static_cast<char>(acc >> 10 & 0xff);
    out += static_cast<char>(acc >> 2 & 0xff);
  }
  return out;
}

} // namespace

std::string EncodeStd64(BytesView data) {
  return encode(data, kStdAlphabet, true);
}
std::string EncodeUrl64(BytesView data) {
  return encode(data, kUrlAlphabet, false);
}

Result<Bytes> DecodeStd64(std::string_view text) {
  return decode(text, kStdTable, true);
}
Result<Bytes> DecodeUrl64(std::string_view text) {
  return decode(text, kUrlTable, false);
}

} // namespace lumivane
