#include "cli/file_output.hpp"

#include "cli/fd.hpp"
#include "cli/files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace lumivane::cli {
namespace {

constexpr mode_t kOwnerOnly = 0600;
constexpr int kMaxAlternatives = 10000;

Status writeAll(Fd& fd, const std::string& path, BytesView data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd.get(), data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(SystemError("write", path, errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  if (fd.close() != 0) {
    return std::unexpected(SystemError("close", path, errno));
  }
  return {};
}

// "notes.txt" with n = 2 gives "notes-2.txt"; a leading dot does not start an extension.
std::string alternative(const std::string& path, int n) {
  const auto start = path.find_last_of('/') + 1; // 0 without a folder
  const auto dot = path.find_last_of('.');
  const std::string suffix = "-" + std::to_string(n);
  if (dot == std::string::npos || dot <= start) {
    return path + suffix;
  }
  return path.substr(0, dot) + suffix + path.substr(dot);
}

} // namespace

Status WriteFile(const std::string& path, BytesView data) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kOwnerOnly));
  if (!fd) {
    return std::unexpected(SystemError("open", path, errno));
  }
  return writeAll(fd, path, data);
}

Result<std::string> SaveNewFile(const std::string& name, BytesView data) {
  for (int n = 0; n <= kMaxAlternatives; ++n) {
    const std::string candidate = n == 0 ? name : alternative(name, n);
    // O_EXCL also refuses an existing symbolic link, dangling or not.
    Fd fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 kOwnerOnly));
    if (!fd) {
      if (errno == EEXIST) {
        continue;
      }
      return std::unexpected(SystemError("open", candidate, errno));
    }
    if (auto written = writeAll(fd, candidate, data); !written) {
      ::unlink(candidate.c_str()); // a partial file is not the secret
      return std::unexpected(written.error());
    }
    return candidate;
  }
  return Fail("no free file name like " + name);
}

} // namespace lumivane::cli
