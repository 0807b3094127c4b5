/*
 * Packs text or a file into one byte string and unpacks it again. Anything but plain text starts
 * with a header, a zero byte, the magic, the kind and another zero byte, which Unpack matches to
 * choose how to read the rest. A file travels as a JSON record with its data in base64, which
 * stays encoded until File::Bytes is called.
 */
#include "client/content.hpp"

#include "client/base64.hpp"
#include "client/json_read.hpp"
#include "client/json_write.hpp"

namespace lumivane {
namespace {

constexpr std::string_view kHeaderMagic = "lumivane:";

// Unpack recognises the header only if `kind` is one or more letters from a to z, so this layout
// and headerPattern must change together.
Bytes header(std::string_view kind) {
  Bytes out;
  out += '\0';
  out += kHeaderMagic;
  out += kind;
  out += '\0';
  return out;
}

std::optional<File> readFile(std::string_view json) {
  File file;
  const Status read = ReadJsonObject(json, [&](JsonFields& fields) {
    fields.Text("name", file.Name);
    fields.Text("type", file.Type);
    fields.Text("data", file.Data);
  });
  // Without a name the record does not count as a file, and Unpack returns the raw JSON as text
  // under the file kind.
  if (!read || file.Name.empty()) {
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

Bytes PackText(std::string_view format, std::string_view text) {
  if (format.empty() || format == kPlainKind) {
    return Bytes(text);
  }
  return header(format) + std::string(text);
}

Bytes PackFile(std::string_view name, std::string_view mediaType, BytesView data) {
  const std::string encoded = EncodeStd64(data);
  return header(kFileKind) +
         WriteJsonRecord({{"name", name}, {"type", mediaType}, {"data", encoded}});
}

Unpacked Unpack(BytesView plaintext) {
  re2::StringPiece input(plaintext.data(), plaintext.size());
  re2::StringPiece kind;
  // Anchored at the start, RE2 scans at most the header's length plus the kind's letters, in
  // linear time whatever the plaintext holds.
  if (!re2::RE2::Consume(&input, headerPattern(), &kind)) {
    return {Bytes(plaintext), std::string(kPlainKind), std::nullopt};
  }
  // Consume has moved `input` past the header. Both views still point into `plaintext`, so the
  // results are built as copies.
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
