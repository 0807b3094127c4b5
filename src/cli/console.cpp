#include "cli/console.hpp"

#include "cli/files.hpp"
#include "cli/terminal/typed_input.hpp"

#include <algorithm>
#include <cerrno>
#include <openssl/crypto.h>
#include <unistd.h>

namespace lumivane::cli {

namespace {

constexpr std::size_t kReadChunk = 16384;

void wipe(Bytes& data) {
  data.resize(data.capacity());
  OPENSSL_cleanse(data.data(), data.size());
}

// Standard input may carry the plaintext: a larger block is taken by hand and the old one wiped,
// where a growing string would free it unwiped.
void resizeWiping(Bytes& data, std::size_t size) {
  if (size > data.capacity()) {
    Bytes larger;
    larger.reserve(std::max(size, 2 * data.capacity()));
    larger = data;
    wipe(data);
    data.swap(larger);
  }
  data.resize(size);
}

} // namespace

void Print(Output& output, BytesView bytes) {
  // Nothing is left to tell the user if the terminal itself fails.
  (void)output.Write(bytes);
}

Status FdOutput::Write(BytesView bytes) {
  return WriteAll(fd_, name_, bytes);
}

Result<SecretString> FdInput::ReadUpTo(std::size_t limit, const Prompt& prompt) {
  if (::isatty(fd_) == 1) {
    return ReadTyped(fd_, name_, prompt, TypedEnd::EndOfInput, limit);
  }
  SecretString data;
  while (data.size() < limit) {
    const std::size_t before = data.size();
    resizeWiping(data, before + std::min(kReadChunk, limit - before));
    const ssize_t got = ::read(fd_, data.data() + before, data.size() - before);
    if (got < 0) {
      data.resize(before);
      if (errno == EINTR) {
        continue;
      }
      const int error = errno;
      wipe(data);
      return std::unexpected(SystemError("read", name_, error));
    }
    data.resize(before + static_cast<std::size_t>(got));
    if (got == 0) {
      break;
    }
  }
  return data;
}

Result<SecretString> FdInput::ReadLine(std::size_t limit, const Prompt& prompt) {
  if (::isatty(fd_) == 1) {
    return ReadTyped(fd_, name_, prompt, TypedEnd::Line, limit);
  }
  // A byte at a time, so that the rest of the input stays there for whoever reads it next; and
  // into a buffer that never grows, since the line may be a link with its key.
  SecretString line;
  line.reserve(limit);
  while (line.size() < limit && !line.ends_with('\n')) {
    line.push_back('\0');
    const ssize_t got = ::read(fd_, line.data() + line.size() - 1, 1);
    if (got == 1) {
      continue;
    }
    line.pop_back();
    if (got == 0) {
      break;
    }
    if (errno != EINTR) {
      return std::unexpected(SystemError("read", name_, errno));
    }
  }
  return line;
}

} // namespace lumivane::cli
