#pragma once

#include <string>
#include <string_view>

namespace lumivane::cli {

inline constexpr std::string_view kDefaultMediaType = "application/octet-stream";

// The media type for a file extension such as ".png" (letter case ignored): a built-in table of
// common types, extended by /etc/mime.types when it exists. Empty when neither knows it.
std::string MediaTypeFor(std::string_view extension);

// The same lookup against a given mime.types text, for tests.
std::string MediaTypeFor(std::string_view extension, std::string_view mimeTypesText);

} // namespace lumivane::cli
