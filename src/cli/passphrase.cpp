#include "cli/passphrase.hpp"

#include "cli/console.hpp"
#include "cli/fd.hpp"
#include "cli/files.hpp"
#include "cli/hidden_typing.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <string_view>
#include <unistd.h>

namespace lumivane::cli {

namespace {

std::string_view withoutLineEndings(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

Error tooLong(const std::string& path) {
  return Error("passphrase file " + path + " is over " + std::to_string(kMaxPassphraseBytes) +
               " bytes");
}

SecretBytes fromEnvironment() {
  char* value = std::getenv(kPassphraseVariable);
  if (value == nullptr) {
    return SecretBytes();
  }
  SecretBytes copy{std::string_view(value)};
  // The environment stays readable in /proc/PID/environ for the whole run.
  OPENSSL_cleanse(value, std::strlen(value));
  return copy;
}

// One line typed at the terminal `in`, up to its line feed or Ctrl-D; a canonical terminal
// hands over at most one line per read.
Result<SecretBytes> typedLine(const Fd& in, const std::string& path) {
  SecretBytes buffer(kMaxPassphraseBytes + 1);
  std::size_t used = 0;
  const HiddenTyping hidden(in.get());
  while (used < buffer.size()) {
    const auto got = ReadSome(in, path, buffer.data() + used, buffer.size() - used);
    if (!got) {
      return std::unexpected(got.error());
    }
    if (*got == 0) {
      break;
    }
    const std::string_view read(buffer.data() + used, *got);
    used += *got;
    if (read.find('\n') != std::string_view::npos) {
      used -= read.size() - read.find('\n') - 1; // what was typed after the line is dropped
      break;
    }
  }
  if (used > kMaxPassphraseBytes) {
    return std::unexpected(tooLong(path));
  }
  return SecretBytes(buffer.view().substr(0, used));
}

// The passphrase typed at the terminal `in` after a prompt written to that same terminal.
Result<SecretBytes> typedPassphrase(const Fd& in, const std::string& path) {
  const Fd terminal(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (!terminal) {
    return std::unexpected(SystemError("open", path, errno));
  }
  FdOutput screen(terminal.get(), path);
  if (auto prompted = screen.Write(kPassphrasePrompt); !prompted) {
    return std::unexpected(prompted.error());
  }
  auto line = typedLine(in, path);
  // The Enter that ended the line was not shown either.
  Print(screen, "\n");
  if (!line) {
    return std::unexpected(line.error());
  }
  return SecretBytes(withoutLineEndings(line->view()));
}

} // namespace

Result<SecretBytes> passphrase(const std::string& file) {
  if (file.empty()) {
    return fromEnvironment();
  }
  const Fd fd(::open(file.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    return std::unexpected(SystemError("open", file, errno));
  }
  if (::isatty(fd.get()) == 1) {
    return typedPassphrase(fd, file);
  }
  auto content = ReadOpenFileUpTo(fd, file, kMaxPassphraseBytes);
  if (!content) {
    return std::unexpected(content.error());
  }
  if (content->size > kMaxPassphraseBytes) {
    return std::unexpected(tooLong(file));
  }
  return SecretBytes(withoutLineEndings(content->bytes.view()));
}

} // namespace lumivane::cli
