/*
 * Asks for a passphrase on a terminal and checks each answer before it counts. AskPassphrase opens
 * the terminal a second time, for writing, and runs askOnce for the first question and, if wanted,
 * for the repeat. The first failure ends the exchange, so a refused first answer is never asked
 * for again.
 */
#include "cli/terminal/passphrase_prompt.hpp"

#include "cli/console.hpp"
#include "cli/files.hpp"
#include "cli/passphrase.hpp"
#include "cli/terminal/typed_input.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string_view>

namespace lumivane::cli {

namespace {

Result<SecretBytes> askOnce(const Fd& in, const std::string& path, Output& screen,
                            std::string_view prompt, std::size_t limit, const Error& tooLong) {
  // The extra byte leaves room for the Enter that TypedEnd::Line keeps: with a limit of 8, eight
  // characters and Enter make 9 bytes and pass, while a ninth character fills the buffer and is
  // reported as too long.
  auto line = ReadTyped(in.get(), path, Prompt{screen, prompt}, TypedEnd::Line, limit + 1);
  if (!line) {
    return std::unexpected(line.error());
  }
  const std::string_view answer = WithoutFinalLineEndings(*line);
  if (answer.size() > limit) {
    return std::unexpected(tooLong);
  }
  if (answer.empty()) {
    return Fail("no passphrase was typed");
  }
  return SecretBytes(answer);
}

} // namespace

Result<SecretBytes> AskPassphrase(const Fd& in, const std::string& path, Asking asking,
                                  std::size_t limit, const Error& tooLong) {
  // The prompt goes to that same terminal, whatever stderr is.
  const Fd terminal(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (!terminal) {
    return std::unexpected(SystemError("open", path, errno));
  }
  FdOutput screen(terminal.get(), path);
  auto first = askOnce(in, path, screen, kPassphrasePrompt, limit, tooLong);
  if (!first || asking == Asking::Once) {
    return first;
  }
  auto again = askOnce(in, path, screen, kPassphraseAgainPrompt, limit, tooLong);
  if (!again) {
    return std::unexpected(again.error());
  }
  if (again->view() != first->view()) {
    return Fail("passphrases do not match");
  }
  return first;
}

} // namespace lumivane::cli
