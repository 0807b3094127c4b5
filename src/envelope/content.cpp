#include "envelope/content.hpp"

#include "formats/base64.hpp"
#include "formats/json_text_record.hpp"
#include "formats/json_write.hpp"

#include <algorithm>

namespace lumivane {
namespace {

constexpr std::string_view kHeaderMagic = "lumivane:";

constexpr std::size_t kHeaderFraming = 2; // the two zero bytes around the magic and kind
// The most one byte of a name or media type can grow to when written as JSON ("\u00XX").
constexpr std::size_t kMaxEscapeGrowth = 6;
constexpr std::size_t kRecordFraming = 32; // braces, keys, quotes, colons and commas

void appendHeader(std::string& out, std::string_view kind) {
  out += '\0';
  out += kHeaderMagic;
  out += kind;
  out += '\0';
}

std::size_t headerSize(std::string_view kind) {
  return kHeaderFraming + kHeaderMagic.size() + kind.size();
}

struct Header {
  std::string_view kind;
  std::string_view rest; // the bytes after the header's closing zero byte
};

// The header at the start of `plaintext`, if there is one. Nothing past the kind's letters and
// the byte after them is read, whatever the plaintext holds.
std::optional<Header> readHeader(std::string_view plaintext) {
  if (plaintext.empty() || plaintext.front() != '\0') {
    return std::nullopt;
  }
  plaintext.remove_prefix(1);
  if (!plaintext.starts_with(kHeaderMagic)) {
    return std::nullopt;
  }
  plaintext.remove_prefix(kHeaderMagic.size());
  const auto end = std::ranges::find_if_not(plaintext, [](char c) { return c >= 'a' && c <= 'z'; });
  const auto length = static_cast<std::size_t>(end - plaintext.begin());
  if (length == 0 || end == plaintext.end() || *end != '\0') {
    return std::nullopt;
  }
  return Header{plaintext.substr(0, length), plaintext.substr(length + 1)};
}

// Read without the general JSON reader, whose buffers would keep copies of the file's data.
std::optional<File> readFile(std::string_view json) {
  File file;
  const TextField fields[] = {{"name", &file.Name}, {"type", &file.Type}, {"data", &file.Data}};
  if (!ReadTextRecord(json, fields) || file.Name.empty()) {
    return std::nullopt;
  }
  return file;
}

} // namespace

Result<SecretString> File::Bytes() const {
  auto decoded = DecodeStd64(Data);
  if (!decoded) {
    return std::unexpected(decoded.error());
  }
  return SecretString(std::move(*decoded));
}

// The packed forms hold the plaintext: each is built in one buffer reserved up front, so no
// unwiped copy is left behind by growing it.
SecretString PackText(std::string_view format, std::string_view text) {
  if (format.empty() || format == kPlainKind) {
    return SecretString(text);
  }
  SecretString out;
  out.reserve(headerSize(format) + text.size());
  appendHeader(out, format);
  out += text;
  return out;
}

SecretString PackFile(std::string_view name, std::string_view mediaType, BytesView data) {
  const SecretString encoded(EncodeStd64(data)); // std64 needs no JSON escapes
  SecretString out;
  out.reserve(headerSize(kFileKind) + kRecordFraming +
              kMaxEscapeGrowth * (name.size() + mediaType.size()) + encoded.size());
  appendHeader(out, kFileKind);
  AppendJsonRecord(out, {{"name", name}, {"type", mediaType}, {"data", encoded}});
  return out;
}

Unpacked Unpack(BytesView plaintext) {
  const std::optional<Header> header = readHeader(plaintext);
  if (!header) {
    return {Bytes(plaintext), std::string(kPlainKind), std::nullopt};
  }
  if (header->kind == kFileKind) {
    if (auto file = readFile(header->rest)) {
      return {"", std::string(kFileKind), std::move(file)};
    }
  }
  return {Bytes(header->rest), std::string(header->kind), std::nullopt};
}

} // namespace lumivane
