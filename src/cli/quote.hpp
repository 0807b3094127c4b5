#pragma once

#include <string>
#include <string_view>

namespace lumivane::cli {

// Quotes text as a double-quoted literal for messages: backslash escapes for the quote, the
// backslash and \a \b \f \n \r \t \v; \xNN for other control bytes, DEL and every byte that is
// not part of valid UTF-8; \uNNNN or \UNNNNNNNN for code points that are not printable
// (printable: letters, marks, numbers, punctuation, symbols and the ASCII space). Printable
// UTF-8 is kept as it is.
std::string Quote(std::string_view text);

} // namespace lumivane::cli
