/*
 * Gets the passphrase from a named file, a terminal or the environment and returns it in a secret
 * buffer. A named file is opened once, and that descriptor decides between prompting and reading.
 * Both of these paths share one size limit and one error for exceeding it.
 */
#include "cli/passphrase.hpp"

#include "cli/fd.hpp"
#include "cli/files.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <string_view>
#include <unistd.h>

namespace lumivane::cli {

namespace {

Error tooLong(const std::string& path) {
  return Error("passphrase file " + path + " is over " + std::to_string(kMaxPassphraseBytes) +
               " bytes");
}

SecretBytes fromEnvironment() {
  char* value = std::getenv(kPassphraseVariable);
  if (value == nullptr) {
    return SecretBytes();
  }
  // Copied before the wipe, because value points into the environment itself; a later call finds
  // the variable empty.
  SecretBytes copy{std::string_view(value)};
  // The environment stays readable in /proc/PID/environ for the whole run.
  OPENSSL_cleanse(value, std::strlen(value));
  return copy;
}

} // namespace

// Inner line breaks and spaces stay: "a b\r\n\n" gives "a b". The result still points into the
// caller's text.
std::string_view WithoutFinalLineEndings(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

Result<SecretBytes> passphrase(const std::string& file, Asking asking) {
  if (file.empty()) {
    return fromEnvironment();
  }
  const Fd fd(::open(file.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    return std::unexpected(SystemError("open", file, errno));
  }
  if (::isatty(fd.get()) == 1) {
    return AskPassphrase(fd, file, asking, kMaxPassphraseBytes, tooLong(file));
  }
  auto content = ReadOpenFileUpTo(fd, file, kMaxPassphraseBytes);
  if (!content) {
    return std::unexpected(content.error());
  }
  // The limit counts the line endings too: 65536 bytes plus a final "\n" are refused, though
  // trimming would make them fit.
  if (content->size > kMaxPassphraseBytes) {
    return std::unexpected(tooLong(file));
  }
  return SecretBytes(WithoutFinalLineEndings(content->bytes.view()));
}

} // namespace lumivane::cli
