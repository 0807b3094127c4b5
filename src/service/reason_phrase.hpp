#pragma once

#include <string_view>

namespace lumivane {

// The standard reason phrase of an HTTP status ("Not Found" for 404); empty for a status
// without one.
std::string_view ReasonPhrase(long status);

} // namespace lumivane
