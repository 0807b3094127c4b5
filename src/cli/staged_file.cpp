#include "cli/staged_file.hpp"

#include "cli/files.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivane::cli {
namespace {

constexpr std::string_view kTemporaryName = "/.lumivane-XXXXXX";
constexpr int kMaxAlternatives = 10000;

// "notes.txt" with n = 2 gives "notes-2.txt"; a leading dot does not start an extension.
std::string numberedName(const std::string& path, int n) {
  const auto start = path.find_last_of('/') + 1; // 0 without a folder
  const auto dot = path.find_last_of('.');
  const std::string suffix = "-" + std::to_string(n);
  if (dot == std::string::npos || dot <= start) {
    return path + suffix;
  }
  return path.substr(0, dot) + suffix + path.substr(dot);
}

} // namespace

Result<StagedFile> StagedFile::Create(const std::string& folder, std::string_view label) {
  std::string path = folder + std::string(kTemporaryName);
  // mkostemp creates with mode 0600 and O_EXCL, so nothing that exists is reused.
  Fd fd(::mkostemp(path.data(), O_CLOEXEC));
  if (!fd) {
    return std::unexpected(SystemError("open", label, errno));
  }
  return StagedFile(std::move(fd), std::move(path));
}

Status StagedFile::Reserve(std::uint64_t room, std::string_view label) {
  return ReserveRoom(fd_, room, false, label);
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : fd_(std::move(other.fd_)), path_(std::exchange(other.path_, {})) {}

StagedFile::~StagedFile() {
  if (!path_.empty()) {
    ::unlink(path_.c_str());
  }
}

Status StagedFile::Fill(BytesView data, std::string_view label) {
  if (auto written = WriteAll(fd_, label, data); !written) {
    return written;
  }
  if (::ftruncate(fd_.get(), static_cast<off_t>(data.size())) != 0 || ::fsync(fd_.get()) != 0) {
    return std::unexpected(SystemError("write", label, errno));
  }
  return {};
}

Status StagedFile::close(std::string_view label) {
  if (fd_.close() != 0) {
    return std::unexpected(SystemError("close", label, errno));
  }
  return {};
}

Status StagedFile::Replace(const std::string& path) {
  // Set-user-ID and the like are not carried over, as a write by the owner would clear them.
  struct stat old {};
  if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
      ::fchmod(fd_.get(), old.st_mode & 0777) != 0) {
    return std::unexpected(SystemError("chmod", path, errno));
  }
  if (auto closed = close(path); !closed) {
    return closed;
  }
  if (::rename(path_.c_str(), path.c_str()) != 0) {
    return std::unexpected(SystemError("rename", path, errno));
  }
  path_.clear();
  return {};
}

Result<bool> StagedFile::placeIfFree(const std::string& name) {
  // RENAME_NOREPLACE, like a hard link, refuses any existing name, a dangling symbolic link
  // included, and follows nothing.
  if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
    path_.clear();
    return true;
  }
  if (errno == EEXIST) {
    return false;
  }
  // Some file systems (NFS among them) know no rename flags, but hard links.
  if (errno != EINVAL) {
    return std::unexpected(SystemError("rename", name, errno));
  }
  if (::link(path_.c_str(), name.c_str()) != 0) {
    if (errno == EEXIST) {
      return false;
    }
    return std::unexpected(SystemError("rename", name, errno));
  }
  ::unlink(path_.c_str());
  path_.clear();
  return true;
}

Result<std::string> StagedFile::PlaceAsNew(const std::string& name) {
  if (auto closed = close(name); !closed) {
    return std::unexpected(closed.error());
  }
  for (int n = 0; n <= kMaxAlternatives; ++n) {
    const std::string candidate = n == 0 ? name : numberedName(name, n);
    auto placed = placeIfFree(candidate);
    if (!placed) {
      return std::unexpected(placed.error());
    }
    if (*placed) {
      return candidate;
    }
  }
  return Fail("no free file name like " + name);
}

} // namespace lumivane::cli
