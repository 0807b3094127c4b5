#include "cli/get_target.hpp"

#include "cli/fd.hpp"
#include "cli/file_output.hpp"
#include "cli/files.hpp"
#include "client/exchange.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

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
Result<StagedFile> stageFor(const std::string& folder, std::string_view label) {
  return StagedFile::Create(folder, MaxResponseBytes, label);
}

} // namespace

Result<GetTarget> GetTarget::Prepare(const std::string& output) {
  if (output.empty()) {
    auto staged = stageFor(std::string(kCurrentFolder), kCurrentFolder);
    if (!staged) {
      return Fail("cannot save a received file in this folder: " + staged.error().message() +
                  " (use -o FILE)");
    }
    return GetTarget(output, std::move(*staged));
  }
  struct stat info {};
  if (::lstat(output.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      return std::unexpected(SystemError("open", output, errno));
    }
  } else if (S_ISDIR(info.st_mode)) {
    return std::unexpected(SystemError("open", output, EISDIR));
  } else if (!S_ISREG(info.st_mode)) {
    // The user named that very object (/dev/stdout, a link, a FIFO): it is written as it is.
    return GetTarget(output, std::nullopt);
  } else if (const Fd probe(::open(output.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC)); !probe) {
    // Replacing a file the user may not write would bypass its protection.
    return std::unexpected(SystemError("open", output, errno));
  }
  auto staged = stageFor(folderOf(output), output);
  if (!staged) {
    return std::unexpected(staged.error());
  }
  return GetTarget(output, std::move(*staged));
}

Status GetTarget::WriteOutput(BytesView data) {
  if (!staged_) {
    return WriteFile(output_, data);
  }
  if (auto filled = staged_->Fill(data, output_); !filled) {
    return filled;
  }
  return staged_->Replace(output_);
}

Result<std::string> GetTarget::SaveNew(const std::string& name, BytesView data) {
  if (auto filled = staged_->Fill(data, name); !filled) {
    return std::unexpected(filled.error());
  }
  return staged_->PlaceAsNew(name);
}

} // namespace lumivane::cli
