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

// The folder that holds `path`: "." for a bare name.
std::string folderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return std::string(kCurrentFolder);
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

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
bool isMountedOnItsOwn(const Fd& file, const std::string& folder, const struct stat& info) {
  struct statx mountInfo {};
  if (::statx(file.get(), "", AT_EMPTY_PATH, 0, &mountInfo) == 0 &&
      (mountInfo.stx_attributes_mask & mountInfo.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
    return true;
  }
  struct stat folderInfo {};
  return ::stat(folder.c_str(), &folderInfo) == 0 && folderInfo.st_dev != info.st_dev;
}

// Without -o the name is known only once the view is spent, so the folder stands in for it.
std::unexpected<Error> noSavingHere(const Error& cause) {
  return Fail("cannot save a received file in this folder: " + cause.message() + " (use -o FILE)");
}

} // namespace

Result<GetTarget> GetTarget::Prepare(const std::string& output) {
  if (output.empty()) {
    auto staged = StagedFile::Create(std::string(kCurrentFolder), kCurrentFolder);
    if (!staged) {
      return noSavingHere(staged.error());
    }
    if (auto reserved = staged->Reserve(kRoom, kCurrentFolder); !reserved) {
      return noSavingHere(reserved.error());
    }
    return GetTarget(output, std::move(*staged), Fd(-1));
  }
  struct stat info {};
  Fd existing(-1);
  if (::lstat(output.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      return std::unexpected(SystemError("open", output, errno));
    }
  } else if (S_ISDIR(info.st_mode)) {
    return std::unexpected(SystemError("open", output, EISDIR));
  } else if (!S_ISREG(info.st_mode)) {
    // The user named that very object (/dev/stdout, a link, a FIFO): it is written as it is.
    return GetTarget(output, std::nullopt, Fd(-1));
  } else {
    // Replacing a file the user may not write would bypass its protection.
    existing = Fd(::open(output.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!existing) {
      return std::unexpected(SystemError("open", output, errno));
    }
  }
  // An existing file stays the same file, rewritten in place as it always was, where a
  // replacement would differ from it: in a folder that takes no new file (a service's own
  // folder, say), for a file of another owner (the new one would be the caller's), a file with
  // other hard links (they would keep the old content) and a file mounted on its own (a rename
  // cannot replace it).
  auto inPlace = [&]() -> Result<GetTarget> {
    if (auto fits = fitsFileSizeLimit(output); !fits) {
      return std::unexpected(fits.error());
    }
    if (auto reserved = ReserveRoom(existing, kRoom, true, output); !reserved) {
      return std::unexpected(reserved.error());
    }
    return GetTarget(output, std::nullopt, std::move(existing));
  };
  const std::string folder = folderOf(output);
  if (existing && (info.st_uid != ::geteuid() || info.st_nlink > 1 ||
                   isMountedOnItsOwn(existing, folder, info))) {
    return inPlace();
  }
  auto staged = StagedFile::Create(folder, output);
  if (!staged) {
    if (!existing) {
      return std::unexpected(staged.error());
    }
    return inPlace();
  }
  if (auto reserved = staged->Reserve(kRoom, output); !reserved) {
    return std::unexpected(reserved.error());
  }
  return GetTarget(output, std::move(*staged), Fd(-1));
}

Status GetTarget::WriteOutput(BytesView data) {
  if (staged_) {
    if (auto filled = staged_->Fill(data, output_); !filled) {
      return filled;
    }
    return staged_->Replace(output_);
  }
  if (!inPlace_) {
    return WriteFile(output_, data);
  }
  // Written over the old content, then cut: truncating first would free the reserved room.
  if (auto written = WriteAll(inPlace_.get(), output_, data); !written) {
    return written;
  }
  if (::ftruncate(inPlace_.get(), static_cast<off_t>(data.size())) != 0) {
    return std::unexpected(SystemError("write", output_, errno));
  }
  if (inPlace_.close() != 0) {
    return std::unexpected(SystemError("close", output_, errno));
  }
  return {};
}

Result<std::string> GetTarget::SaveNew(const std::string& name, BytesView data) {
  if (auto filled = staged_->Fill(data, name); !filled) {
    return std::unexpected(filled.error());
  }
  return staged_->PlaceAsNew(name);
}

} // namespace lumivane::cli
