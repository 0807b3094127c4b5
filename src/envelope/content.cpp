#include "envelope/content.hpp"

#include "formats/base64.hpp"
#include "formats/json_text_record.hpp"
#include "formats/json_write.hpp"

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

const re2::RE2& headerPattern() {
  // The zero bytes are written as escapes so that the pattern text itself has none.
  static const re2::RE2 pattern(R"(^\x00lumivane:([a-z]+)\x00)");
  return pattern;
}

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
  re2::StringPiece input(plaintext.data(), plaintext.size());
  re2::StringPiece kind;
  // Anchored at the start, RE2 scans at most the header's length plus the kind's letters, in
  // linear time whatever the plaintext holds.
  if (!re2::RE2::Consume(&input, headerPattern(), &kind)) {
    return {Bytes(plaintext), std::string(kPlainKind), std::nullopt};
  }
  const std::string_view rest(input.data(), input.size());
  const std::string_view kindName(kind.data(), kind.size());
  if (kindName == kFileKind) {
    if (auto file = readFile(rest)) {
      return {"", std::string(kFileKind), std::move(file)};
    }
  }
  return {Bytes(rest), std::string(kindName), std::nullopt};
}

} // namespace lumivane
