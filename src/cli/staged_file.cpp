#include "cli/staged_file.hpp"

#include "cli/files.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivane::cli {
namespace {

constexpr mode_t kOwnerOnly = 0600;
constexpr std::string_view kHiddenPrefix = "/.lumivane-";
constexpr std::string_view kTemplateTail = "XXXXXX";
constexpr int kHiddenNameAttempts = 100;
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

// The path through which an unnamed file can be linked to a name without privileges.
std::string procPath(const Fd& fd) {
  return "/proc/self/fd/" + std::to_string(fd.get());
}

// A hidden name in `folder` that is most likely free: ".lumivane-" and 12 random hex digits.
std::string hiddenName(const std::string& folder) {
  std::array<unsigned char, 6> random{};
  if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
    random.fill(0); // a taken name is only tried again
  }
  std::string name = folder + std::string(kHiddenPrefix);
  for (const unsigned char byte : random) {
    constexpr std::string_view kHex = "0123456789abcdef";
    name += kHex[byte >> 4];
    name += kHex[byte & 0xf];
  }
  return name;
}

} // namespace

Result<StagedFile> StagedFile::Create(const std::string& folder, std::string_view label) {
  Fd unnamed(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kOwnerOnly));
  if (unnamed) {
    // Without /proc it could never be given a name.
    struct stat reachable {};
    if (::stat(procPath(unnamed).c_str(), &reachable) == 0) {
      return StagedFile(std::move(unnamed), folder, "");
    }
  } else if (errno != EOPNOTSUPP && errno != EISDIR) { // EISDIR: a kernel without O_TMPFILE
    return std::unexpected(SystemError("open", label, errno));
  }
  std::string path = folder + std::string(kHiddenPrefix) + std::string(kTemplateTail);
  // mkostemp creates with mode 0600 and O_EXCL, so nothing that exists is reused.
  Fd fd(::mkostemp(path.data(), O_CLOEXEC));
  if (!fd) {
    return std::unexpected(SystemError("open", label, errno));
  }
  return StagedFile(std::move(fd), folder, std::move(path));
}

Status StagedFile::Reserve(std::uint64_t room, std::string_view label) {
  return ReserveRoom(fd_, room, false, label);
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : fd_(std::move(other.fd_)), folder_(std::move(other.folder_)),
      path_(std::exchange(other.path_, {})) {}

StagedFile::~StagedFile() {
  if (!path_.empty()) {
    ::unlink(path_.c_str());
  }
}

Status StagedFile::Fill(BytesView data, std::string_view label) {
  if (auto written = WriteAll(fd_.get(), label, data); !written) {
    return written;
  }
  // fsync reports any write error that closing could still bring.
  if (::ftruncate(fd_.get(), static_cast<off_t>(data.size())) != 0 || ::fsync(fd_.get()) != 0) {
    return std::unexpected(SystemError("write", label, errno));
  }
  return {};
}

int StagedFile::giveName(const std::string& target) {
  if (path_.empty()) {
    return ::linkat(AT_FDCWD, procPath(fd_).c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) ==
                   0
               ? 0
               : errno;
  }
  // RENAME_NOREPLACE, like a hard link, refuses any existing name, a dangling symbolic link
  // included, and follows nothing.
  if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    // Some file systems (NFS among them) know no rename flags, but hard links.
    if (errno != EINVAL) {
      return errno;
    }
    if (::link(path_.c_str(), target.c_str()) != 0) {
      return errno;
    }
    ::unlink(path_.c_str());
  }
  path_.clear();
  return 0;
}

Status StagedFile::Replace(const std::string& path) {
  // Set-user-ID and the like are not carried over, as a write by the owner would clear them.
  struct stat old {};
  if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
      ::fchmod(fd_.get(), old.st_mode & 0777) != 0) {
    return std::unexpected(SystemError("chmod", path, errno));
  }
  // Only a named file can be moved over another: an unnamed one gets a hidden name first.
  for (int attempt = 0; path_.empty() && attempt < kHiddenNameAttempts; ++attempt) {
    const std::string hidden = hiddenName(folder_);
    if (const int failed = giveName(hidden); failed == 0) {
      path_ = hidden;
    } else if (failed != EEXIST) {
      return std::unexpected(SystemError("rename", path, failed));
    }
  }
  if (path_.empty()) {
    return std::unexpected(SystemError("rename", path, EEXIST));
  }
  if (::rename(path_.c_str(), path.c_str()) != 0) {
    return std::unexpected(SystemError("rename", path, errno));
  }
  path_.clear();
  return {};
}

Result<std::string> StagedFile::PlaceAsNew(const std::string& name) {
  for (int n = 0; n <= kMaxAlternatives; ++n) {
    const std::string candidate = n == 0 ? name : numberedName(name, n);
    const int failed = giveName(candidate);
    if (failed == 0) {
      return candidate;
    }
    if (failed != EEXIST) {
      return std::unexpected(SystemError("rename", candidate, failed));
    }
  }
  return Fail("no free file name like " + name);
}

} // namespace lumivane::cli
