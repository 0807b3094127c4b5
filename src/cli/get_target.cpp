#include "cli/get_target.hpp"

#include "cli/fd.hpp"
#include "cli/file_output.hpp"
#include "cli/files.hpp"
#include "service/exchange.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivane::cli {
namespace {

constexpr std::string_view kCurrentFolder = ".";
constexpr mode_t kPermissionBits = 0777;

// The reply is at most this long, so whatever it carries is shorter.
constexpr std::uint64_t kRoom = MaxResponseBytes;

// Reserving room within a file's size checks no file-size limit, so it is compared here.
Status fitsFileSizeLimit(const std::string& path) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < kRoom) {
    return std::unexpected(SystemError("write", path, EFBIG));
  }
  return {};
}

// True when the open file is the root of a mount (a file bind-mounted over the name) or lies
// on another file system than its folder. A bind mount from the folder's own file system shares
// its device number, so only the mount-root attribute shows it.
bool isMountedOnItsOwn(const Fd& file, const struct stat& folder, const struct stat& info) {
  struct statx mountInfo {};
  if (::statx(file.get(), "", AT_EMPTY_PATH, 0, &mountInfo) == 0 &&
      (mountInfo.stx_attributes_mask & mountInfo.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
    return true;
  }
  return folder.st_dev != info.st_dev;
}

// Enough to find entries in it and to create files there, but no need to list it.
Fd openFolder(const std::string& folder) {
  return Fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// Without -o the name is known only once the view is spent, so the folder stands in for it.
std::unexpected<Error> noSavingHere(const Error& cause) {
  return Fail("cannot save a received file in this folder: " + cause.message() + " (use -o FILE)");
}

std::unexpected<Error> plantedRefusal(const std::string& output) {
  return Fail("open " + output + ": " + std::string(kOthersFile));
}

} // namespace

Result<GetTarget> GetTarget::Prepare(const std::string& output) {
  if (output.empty()) {
    Fd folder = openFolder(std::string(kCurrentFolder));
    if (!folder) {
      return noSavingHere(SystemError("open", kCurrentFolder, errno));
    }
    auto staged = StagedFile::Create(std::move(folder), kCurrentFolder);
    if (!staged) {
      return noSavingHere(staged.error());
    }
    if (auto reserved = staged->Reserve(kRoom, kCurrentFolder); !reserved) {
      return noSavingHere(reserved.error());
    }
    return GetTarget(Delivery::AddNew, output, std::move(*staged), Fd(-1));
  }
  struct stat info {};
  if (::lstat(output.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      return std::unexpected(SystemError("open", output, errno));
    }
    return staged(output, SplitPath(output));
  }
  if (S_ISDIR(info.st_mode)) {
    return std::unexpected(SystemError("open", output, EISDIR));
  }
  if (S_ISLNK(info.st_mode)) {
    return throughLink(output, info);
  }
  if (S_ISREG(info.st_mode)) {
    return existingFile(output, info);
  }
  if (S_ISFIFO(info.st_mode)) {
    return fifo(output, info);
  }
  // A device the user named (/dev/null, a terminal) is written as it is.
  return GetTarget(Delivery::AsGiven, output, std::nullopt, Fd(-1));
}

// An absent target: staged in its folder, to take the name only if it is still free.
Result<GetTarget> GetTarget::staged(const std::string& output, const FolderEntry& entry) {
  Fd folder = openFolder(entry.folder);
  if (!folder) {
    return std::unexpected(SystemError("open", output, errno));
  }
  auto staged = StagedFile::Create(std::move(folder), output);
  if (!staged) {
    return std::unexpected(staged.error());
  }
  if (auto reserved = staged->Reserve(kRoom, output); !reserved) {
    return std::unexpected(reserved.error());
  }
  return GetTarget(Delivery::AddNew, output, std::move(*staged), Fd(-1), entry.name, entry.shown);
}

Result<GetTarget> GetTarget::existingFile(const std::string& output, const struct stat& info) {
  const FolderEntry entry = SplitPath(output);
  Fd folder = openFolder(entry.folder);
  struct stat folderInfo {};
  if (!folder || ::fstat(folder.get(), &folderInfo) != 0) {
    return std::unexpected(SystemError("open", output, errno));
  }
  // Its owner could read the secret; in a sticky folder nobody else can swap it for another.
  if (OwnedByOther(folderInfo, info)) {
    return plantedRefusal(output);
  }
  // Replacing a file the user may not write would bypass its protection. O_NONBLOCK: what is
  // opened is checked before anything waits on it.
  Fd existing(
      ::openat(folder.get(), entry.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat opened {};
  if (!existing || ::fstat(existing.get(), &opened) != 0) {
    return std::unexpected(SystemError("open", output, errno));
  }
  if (!S_ISREG(opened.st_mode)) {
    return std::unexpected(SystemError("open", output, EEXIST));
  }
  // An existing file stays the same file, rewritten in place as it always was, where a
  // replacement would differ from it: in a folder that takes no new file (a service's own
  // folder, say), for a file of another owner (the new one would be the caller's), a file with
  // other hard links (they would keep the old content) and a file mounted on its own (a rename
  // cannot replace it).
  if (opened.st_uid != ::geteuid() || opened.st_nlink > 1 ||
      isMountedOnItsOwn(existing, folderInfo, opened)) {
    return rewrite(output, std::move(existing));
  }
  auto staged = StagedFile::Create(std::move(folder), output);
  if (!staged) {
    return rewrite(output, std::move(existing));
  }
  // The mode seen now, not at the end: set-user-ID and the like are not carried over, as a
  // write by the owner would clear them.
  if (auto mode = staged->SetMode(opened.st_mode & kPermissionBits, output); !mode) {
    return std::unexpected(mode.error());
  }
  if (auto reserved = staged->Reserve(kRoom, output); !reserved) {
    return std::unexpected(reserved.error());
  }
  return GetTarget(Delivery::Replace, output, std::move(*staged), Fd(-1), entry.name);
}

// A link is the user's way of naming what it leads to, and that gets the same care.
Result<GetTarget> GetTarget::throughLink(const std::string& output, const struct stat& link) {
  // Whoever planted it chose where it leads; the kernel's protected_symlinks rule would not
  // follow it either.
  struct stat folder {};
  if (::stat(SplitPath(output).folder.c_str(), &folder) == 0 && OwnedByOther(folder, link)) {
    return Fail("open " + output + ": " + std::string(kOthersLink));
  }
  struct stat info {};
  if (::stat(output.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      return std::unexpected(SystemError("open", output, errno));
    }
    auto end = DanglingEnd(output, output);
    if (!end) {
      return std::unexpected(end.error());
    }
    return staged(output, *end);
  }
  if (S_ISDIR(info.st_mode)) {
    return std::unexpected(SystemError("open", output, EISDIR));
  }
  if (S_ISFIFO(info.st_mode)) {
    return fifo(output, info);
  }
  if (!S_ISREG(info.st_mode)) {
    return GetTarget(Delivery::AsGiven, output, std::nullopt, Fd(-1));
  }
  if (PlantedByOther(output, info)) {
    return plantedRefusal(output);
  }
  // The file the link leads to stays that file: the link keeps naming it.
  Fd file(::open(output.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file) {
    return std::unexpected(SystemError("open", output, errno));
  }
  return rewrite(output, std::move(file));
}

// A FIFO is opened now: with nobody reading, waiting for a reader after the view is spent could
// last forever.
Result<GetTarget> GetTarget::fifo(const std::string& output, const struct stat& info) {
  if (PlantedByOther(output, info)) {
    return plantedRefusal(output);
  }
  Fd pipe(::open(output.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  if (!pipe) {
    if (errno == ENXIO) {
      return Fail("open " + output + ": nothing reads from this FIFO (start the reader first)");
    }
    return std::unexpected(SystemError("open", output, errno));
  }
  // From here on a slow reader is waited for, as with any pipe.
  const int flags = ::fcntl(pipe.get(), F_GETFL);
  if (flags < 0 || ::fcntl(pipe.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return std::unexpected(SystemError("open", output, errno));
  }
  return GetTarget(Delivery::Stream, output, std::nullopt, std::move(pipe));
}

Result<GetTarget> GetTarget::rewrite(const std::string& output, Fd file) {
  if (auto fits = fitsFileSizeLimit(output); !fits) {
    return std::unexpected(fits.error());
  }
  if (auto reserved = ReserveRoom(file, kRoom, true, output); !reserved) {
    return std::unexpected(reserved.error());
  }
  return GetTarget(Delivery::Rewrite, output, std::nullopt, std::move(file));
}

Status GetTarget::WriteOutput(BytesView data) {
  switch (delivery_) {
  case Delivery::Replace:
    if (auto filled = staged_->Fill(data, output_); !filled) {
      return filled;
    }
    return staged_->Replace(name_, output_);
  case Delivery::AddNew: {
    if (auto filled = staged_->Fill(data, output_); !filled) {
      return filled;
    }
    // Whoever made the name meanwhile may read what it holds, and chose its mode.
    auto placed = staged_->PlaceAsNew(name_, shownFolder_);
    if (!placed) {
      return std::unexpected(placed.error());
    }
    if (*placed != name_) {
      return Fail(output_ + " appeared while the secret was read: left as it is, secret saved as " +
                  shownFolder_ + *placed);
    }
    return {};
  }
  case Delivery::Rewrite:
    // Written over the old content, then cut: truncating first would free the reserved room.
    if (auto written = WriteAll(open_.get(), output_, data); !written) {
      return written;
    }
    if (::ftruncate(open_.get(), static_cast<off_t>(data.size())) != 0) {
      return std::unexpected(SystemError("write", output_, errno));
    }
    break;
  case Delivery::Stream:
    if (auto written = WriteAll(open_.get(), output_, data); !written) {
      return written;
    }
    break;
  case Delivery::AsGiven:
    return WriteFile(output_, data);
  }
  if (open_.close() != 0) {
    return std::unexpected(SystemError("close", output_, errno));
  }
  return {};
}

Result<std::string> GetTarget::SaveNew(const std::string& name, BytesView data) {
  if (auto filled = staged_->Fill(data, name); !filled) {
    return std::unexpected(filled.error());
  }
  return staged_->PlaceAsNew(name, "");
}

} // namespace lumivane::cli
