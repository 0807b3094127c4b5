#include "cli/staged_file.hpp"

#include "cli/files.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivane::cli {
namespace {

constexpr mode_t kOwnerOnly = 0600;
constexpr std::string_view kHiddenPrefix = ".lumivane-";
constexpr int kHiddenNameAttempts = 100;
constexpr int kMaxAlternatives = 10000;

// "notes.txt" with n = 2 gives "notes-2.txt"; a leading dot does not start an extension.
std::string numberedName(const std::string& name, int n) {
  const auto dot = name.find_last_of('.');
  const std::string suffix = "-" + std::to_string(n);
  if (dot == std::string::npos || dot == 0) {
    return name + suffix;
  }
  return name.substr(0, dot) + suffix + name.substr(dot);
}

// The path through which an unnamed file can be linked to a name without privileges.
std::string procPath(const Fd& fd) {
  return "/proc/self/fd/" + std::to_string(fd.get());
}

// A hidden name that is most likely free: ".lumivane-" and 12 random hex digits.
std::string hiddenName() {
  std::array<unsigned char, 6> random{};
  if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
    random.fill(0); // a taken name is only tried again
  }
  std::string name(kHiddenPrefix);
  for (const unsigned char byte : random) {
    constexpr std::string_view kHex = "0123456789abcdef";
    name += kHex[byte >> 4];
    name += kHex[byte & 0xf];
  }
  return name;
}

} // namespace

StagedFile::StagedFile(Fd fd, Fd folder, std::string hidden)
    : fd_(std::move(fd)), folder_(std::move(folder)) {
  setHidden(std::move(hidden));
}

Result<StagedFile> StagedFile::Create(Fd folder, std::string_view label) {
  Fd unnamed(::openat(folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kOwnerOnly));
  if (unnamed) {
    // Without /proc it could never be given a name.
    struct stat reachable {};
    if (::stat(procPath(unnamed).c_str(), &reachable) == 0) {
      return StagedFile(std::move(unnamed), std::move(folder), "");
    }
  } else if (errno != EOPNOTSUPP && errno != EISDIR) { // EISDIR: a kernel without O_TMPFILE
    return std::unexpected(SystemError("open", label, errno));
  }
  // O_EXCL: nothing that exists is reused, a symbolic link included.
  for (int attempt = 0; attempt < kHiddenNameAttempts; ++attempt) {
    std::string name = hiddenName();
    Fd fd(
        ::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnly));
    if (fd) {
      return StagedFile(std::move(fd), std::move(folder), std::move(name));
    }
    if (errno != EEXIST) {
      return std::unexpected(SystemError("open", label, errno));
    }
  }
  return std::unexpected(SystemError("open", label, EEXIST));
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : fd_(std::move(other.fd_)), folder_(std::move(other.folder_)),
      hidden_(std::exchange(other.hidden_, {})),
      removedOnSignal_(std::move(other.removedOnSignal_)) {}

StagedFile::~StagedFile() {
  if (!hidden_.empty()) {
    ::unlinkat(folder_.get(), hidden_.c_str(), 0);
  }
}

void StagedFile::setHidden(std::string name) {
  // Dropped before a new one is armed: only one may live at a time.
  removedOnSignal_.reset();
  hidden_ = std::move(name);
  if (!hidden_.empty()) {
    removedOnSignal_ = std::make_unique<RemovedOnSignal>(folder_.get(), hidden_);
  }
}

Status StagedFile::Reserve(std::uint64_t room, std::string_view label) {
  return ReserveRoom(fd_, room, false, label);
}

Status StagedFile::SetMode(mode_t mode, std::string_view label) {
  if (::fchmod(fd_.get(), mode & 0777) != 0) {
    return std::unexpected(SystemError("chmod", label, errno));
  }
  return {};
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
  const int folder = folder_.get();
  if (hidden_.empty()) {
    return ::linkat(AT_FDCWD, procPath(fd_).c_str(), folder, target.c_str(), AT_SYMLINK_FOLLOW) == 0
               ? 0
               : errno;
  }
  // RENAME_NOREPLACE, like a hard link, refuses any existing name, a dangling symbolic link
  // included, and follows nothing.
  if (::renameat2(folder, hidden_.c_str(), folder, target.c_str(), RENAME_NOREPLACE) != 0) {
    // Some file systems (NFS among them) know no rename flags, but hard links.
    if (errno != EINVAL) {
      return errno;
    }
    if (::linkat(folder, hidden_.c_str(), folder, target.c_str(), 0) != 0) {
      return errno;
    }
    ::unlinkat(folder, hidden_.c_str(), 0);
  }
  setHidden("");
  return 0;
}

Status StagedFile::Replace(const std::string& name, std::string_view label) {
  // Only a named file can be moved over another: an unnamed one gets a hidden name first.
  for (int attempt = 0; hidden_.empty() && attempt < kHiddenNameAttempts; ++attempt) {
    const std::string hidden = hiddenName();
    if (const int failed = giveName(hidden); failed == 0) {
      setHidden(hidden);
    } else if (failed != EEXIST) {
      return std::unexpected(SystemError("rename", label, failed));
    }
  }
  if (hidden_.empty()) {
    return std::unexpected(SystemError("rename", label, EEXIST));
  }
  if (::renameat(folder_.get(), hidden_.c_str(), folder_.get(), name.c_str()) != 0) {
    return std::unexpected(SystemError("rename", label, errno));
  }
  setHidden("");
  return {};
}

Result<std::string> StagedFile::PlaceAsNew(const std::string& name, std::string_view shownFolder) {
  for (int n = 0; n <= kMaxAlternatives; ++n) {
    std::string candidate = n == 0 ? name : numberedName(name, n);
    const int failed = giveName(candidate);
    if (failed == 0) {
      return candidate;
    }
    if (failed != EEXIST) {
      return std::unexpected(SystemError("rename", std::string(shownFolder) + candidate, failed));
    }
  }
  return Fail("no free file name like " + std::string(shownFolder) + name);
}

} // namespace lumivane::cli
