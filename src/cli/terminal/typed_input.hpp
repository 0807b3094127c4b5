#pragma once

#include "cli/console.hpp"
#include "cli/terminal/line_editing.hpp"
#include "formats/error.hpp"
#include "formats/secret_string.hpp"

#include <cstddef>
#include <string_view>

namespace lumivane::cli {

// Reads what a person types at the terminal fd (`name` goes into messages): shows the prompt,
// reads without echo up to `end` but never more than `limit` bytes (LineEditor's editing, no
// line limit of the terminal's), and ends the prompt's line, the Enter not having been shown;
// what is left of an input cut at the limit is dropped.
// Ctrl-Z (SIGTSTP) puts the terminal back and stops; once continued, what was typed is dropped
// and the prompt shown again, as it is when continued after any other stop that left the
// terminal echoing. SIGINT, SIGQUIT, SIGTERM, SIGHUP and the other signals that would end the
// process put the terminal back, drop the input not read yet, end the prompt's line and end
// the process by that signal. Errors:
// SystemError of "read" with `name`.
[[nodiscard]] Result<SecretString> ReadTyped(int fd, std::string_view name, const Prompt& prompt,
                                             TypedEnd end, std::size_t limit);

} // namespace lumivane::cli
