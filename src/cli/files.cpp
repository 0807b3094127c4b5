/*
 * Wraps the system calls that open, read, write and reserve files, and words their failures
 * through SystemError. ReadFileUpTo opens a path and passes the descriptor to ReadOpenFileUpTo,
 * which turns away an oversized regular file by its recorded size and otherwise has readUpTo
 * collect the bytes through ReadSome. The limit is policed by reading up to one byte beyond it, so
 * a caller finds out about too much input by comparing size with its limit.
 */
#include "cli/files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace lumivane::cli {

namespace {

constexpr std::size_t kFirstCapacity = 4096;

} // namespace

Error SystemError(std::string_view op, std::string_view path, int errnum) {
  std::string message(op);
  message += ' ';
  message += path;
  message += ": ";
  message += std::system_category().message(errnum);
  return Error(std::move(message));
}

Result<std::size_t> ReadSome(const Fd& fd, std::string_view path, char* into, std::size_t room) {
  while (true) {
    const ssize_t got = ::read(fd.get(), into, room);
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) {
      return std::unexpected(SystemError("read", path, errno));
    }
  }
}

Status WriteAll(int fd, std::string_view path, BytesView data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(SystemError("write", path, errno));
    }
    // A short write leaves the rest for the next round: if 4 of 10 bytes are taken, 6 remain.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Status ReserveRoom(const Fd& fd, std::uint64_t room, bool keepSize, std::string_view path) {
  const auto length = static_cast<off_t>(room);
  // fallocate reports through errno, while posix_fallocate returns the error number; both end up
  // in failed. Without keepSize, a file shorter than room grows to that size.
  const int failed = keepSize
                         ? (::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, length) == 0 ? 0 : errno)
                         : ::posix_fallocate(fd.get(), 0, length);
  // These say that the file system offers no reservation: writing goes on without one.
  if (failed == 0 || failed == EOPNOTSUPP || failed == ENOSYS || failed == EINVAL) {
    return {};
  }
  return std::unexpected(SystemError("write", path, failed));
}

namespace {

// Reads fd to its end, but never more than limit bytes.
Result<SecretBytes> readUpTo(const Fd& fd, const std::string& path, std::size_t limit) {
  // The size of a pipe is not known in advance; the buffer doubles, and each outgrown one
  // wipes itself as it goes.
  SecretBytes buffer(std::min(kFirstCapacity, limit));
  std::size_t used = 0;
  while (used < limit) {
    // Growing before the read keeps the room above 0; a read of 0 bytes would look like the end of
    // the file. With a limit of 10000 the sizes are 4096, 8192 and 10000.
    if (used == buffer.size()) {
      SecretBytes bigger(std::min(buffer.size() * 2, limit));
      std::memcpy(bigger.data(), buffer.data(), used);
      buffer = std::move(bigger);
    }
    const auto got = ReadSome(fd, path, buffer.data() + used, buffer.size() - used);
    if (!got) {
      return std::unexpected(got.error());
    }
    if (*got == 0) {
      break;
    }
    used += *got;
  }
  // Cut to the bytes actually read, since ReadOpenFileUpTo takes the buffer's size as the count.
  return SecretBytes(buffer.view().substr(0, used));
}

} // namespace

Result<LimitedFile> ReadFileUpTo(const std::string& path, std::size_t limit) {
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    return std::unexpected(SystemError("open", path, errno));
  }
  return ReadOpenFileUpTo(fd, path, limit);
}

Result<LimitedFile> ReadOpenFileUpTo(const Fd& fd, const std::string& path, std::size_t limit) {
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    return std::unexpected(SystemError("stat", path, errno));
  }
  // A mistaken multi-gigabyte file is refused at once, with its true size.
  if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > limit) {
    return LimitedFile{SecretBytes(), static_cast<std::uint64_t>(info.st_size)};
  }
  // The extra byte tells input of exactly limit bytes from longer input, which matters for pipes
  // and for a file that grew after fstat.
  auto bytes = readUpTo(fd, path, limit + 1);
  if (!bytes) {
    return std::unexpected(bytes.error());
  }
  // Taken before the move below, after which bytes can no longer be relied on for its size.
  const std::uint64_t size = bytes->size();
  return LimitedFile{std::move(*bytes), size};
}

} // namespace lumivane::cli
