#pragma once

#include "formats/bytes.hpp"
#include "formats/error.hpp"
#include "formats/secret_string.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace lumivane {

inline constexpr std::string_view kPlainKind = "plaintext";
inline constexpr std::string_view kFileKind = "file";

// A file packed into a secret, written as {"name":...,"type":...,"data":...}.
struct File {
  std::string Name;  // without directories
  std::string Type;  // media type
  SecretString Data; // std64 of the file's bytes

  // Data decoded, wiped when it goes; the std64 decoder's error when it is not valid std64.
  [[nodiscard]] Result<SecretString> Bytes() const;
};

// `text` alone for an empty format or "plaintext", else behind a header naming `format`
// exactly as given (it is not checked against headerPattern).
SecretString PackText(std::string_view format, std::string_view text);

// The file header followed by the compact JSON of the File {name, mediaType, std64(data)}.
SecretString PackFile(std::string_view name, std::string_view mediaType, BytesView data);

struct Unpacked {
  SecretString text;        // empty for a file
  std::string kind;         // "plaintext", the header's kind name, or "file"
  std::optional<File> file; // only for a readable file record with a name
};

// Tells the kinds apart by headerPattern, "^\x00lumivane:([a-z]+)\x00" at the start of the
// plaintext (the kind name, one or more of the letters a to z, between a zero byte and
// "lumivane:" before it and a zero byte after it); never fails. No header gives the whole plaintext
// as "plaintext"; a "file" header whose rest is not one File record with a non-empty name, and any
// other header, give the rest as text of that kind. The file's Data is not decoded here.
Unpacked Unpack(BytesView plaintext);

} // namespace lumivane
