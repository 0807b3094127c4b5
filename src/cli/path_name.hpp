#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lumivane::cli {

inline constexpr std::string_view kFallbackFileName = "lumivane-file";

// The bytes a cleaned name leaves free for the "-N" that saving inserts when the name is
// taken: "-" and up to five digits.
inline constexpr std::size_t kNumberSuffixRoom = 6;

// The last component of a path written with slashes or backslashes: the text after the last
// separator once trailing separators are removed, without a leading drive prefix ("C:").
// Empty when the path holds nothing but separators and a drive prefix.
std::string LastComponent(std::string_view path);

// The extension of a path: its last "." and what follows, provided no separator follows that
// "."; empty otherwise.
std::string Extension(std::string_view path);

// The longest name, in bytes, that the file system holding `folder` takes: its _PC_NAME_MAX,
// or NAME_MAX when it gives none.
std::size_t NameMax(const std::string& folder);

// The local name for a file name chosen by the sender, in this order: control characters (C0,
// DEL, C1), Unicode format characters (direction overrides, isolates and marks, zero-width
// characters, U+FEFF, ...), the line and paragraph separators and the other default-ignorable
// characters (Hangul fillers, variation selectors, U+034F, ...) become "_"; only the last path
// component is kept; "." and ".." become kFallbackFileName; a leading "-", "." or "+" gets "_"
// in front; a name longer than `maxBytes` (at least 14) less kNumberSuffixRoom is cut at a
// character boundary, keeping its extension whole when at least one character before it fits;
// a name that is then empty or of space separators alone becomes kFallbackFileName.
std::string SafeFileName(std::string_view sentName, std::size_t maxBytes);

} // namespace lumivane::cli
