#include "cli/files.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace lumivane::cli {

namespace {

constexpr std::size_t kFirstCapacity = 4096;

// Owns a file descriptor.
class Fd {
public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int get() const { return fd_; }

private:
  int fd_;
};

} // namespace

Error SystemError(std::string_view op, std::string_view path, int errnum) {
  std::string message(op);
  message += ' ';
  message += path;
  message += ": ";
  message += std::system_category().message(errnum);
  return Error(std::move(message));
}

Result<SecretBytes> ReadFile(const std::string& path) {
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    return std::unexpected(SystemError("open", path, errno));
  }
  // The size of a pipe is not known in advance; the buffer doubles, and each outgrown one
  // wipes itself as it goes.
  SecretBytes buffer(kFirstCapacity);
  std::size_t used = 0;
  for (;;) {
    if (used == buffer.size()) {
      SecretBytes bigger(buffer.size() * 2);
      std::memcpy(bigger.data(), buffer.data(), used);
      buffer = std::move(bigger);
    }
    const ssize_t got = ::read(fd.get(), buffer.data() + used, buffer.size() - used);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(SystemError("read", path, errno));
    }
    if (got == 0) {
      break;
    }
    used += static_cast<std::size_t>(got);
  }
  return SecretBytes(buffer.view().substr(0, used));
}

} // namespace lumivane::cli
