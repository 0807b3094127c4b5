#pragma once

#include <string>
#include <string_view>

namespace lumivane::cli {

// The last component of a path written with slashes or backslashes: the text after the last
// separator once trailing separators are removed, without a leading drive prefix ("C:").
// Empty when the path holds nothing but separators and a drive prefix.
std::string LastComponent(std::string_view path);

// The extension of a path: its last "." and what follows, provided no separator follows that
// "."; empty otherwise.
std::string Extension(std::string_view path);

} // namespace lumivane::cli
