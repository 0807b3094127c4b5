#pragma once

#include <string>
#include <string_view>

namespace lumivane {

// Quotes text as a double-quoted literal for messages: backslash escapes for the quote, the
// backslash and \a \b \f \n \r \t \v; \xNN for other control bytes, DEL and every byte that is
// not part of valid UTF-8; \uNNNN or \UNNNNNNNN for code points that are not printable
// (printable: letters, marks, numbers, punctuation, symbols and the ASCII space). Printable
// UTF-8 is kept as it is.
std::string Quote(std::string_view text);

// Text that another party chose, made safe to show on a terminal: every control character
// (U+0000 to U+001F, U+007F, U+0080 to U+009F) and every byte that is not part of valid UTF-8
// is written with the escapes of Quote; all else, backslashes and quotes included, is kept as
// it is, and no quotes are added.
std::string EscapeControls(std::string_view text);

} // namespace lumivane
