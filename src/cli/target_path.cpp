/*
 * Finds the folder entry a path leads to and tells whether another user owns it in a shared
 * folder. DanglingEnd walks a chain of links hop by hop, cutting each path with SplitPath and
 * testing each link with OwnedByOther before reading it. PlantedByOther puts the same test to an
 * object whose links realpath has already resolved. Nothing is created or opened here.
 */
#include "cli/target_path.hpp"

#include "cli/files.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace lumivane::cli {
namespace {

constexpr int kMaxLinks = 40; // as the kernel's own limit on a chain of links

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

} // namespace

FolderEntry SplitPath(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return {".", path, ""};
  }
  // A trailing slash leaves the name empty ("a/" gives "a" and ""), which DanglingEnd refuses.
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1),
          path.substr(0, slash + 1)};
}

bool OwnedByOther(const struct stat& folder, const struct stat& entry) {
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return shared && entry.st_uid != ::geteuid() && entry.st_uid != folder.st_uid;
}

bool PlantedByOther(const std::string& path, const struct stat& entry) {
  const std::unique_ptr<char, FreeDeleter> real(::realpath(path.c_str(), nullptr));
  struct stat folder {};
  return real && ::stat(SplitPath(real.get()).folder.c_str(), &folder) == 0 &&
         OwnedByOther(folder, entry);
}

Result<FolderEntry> DanglingEnd(const std::string& link, const std::string& label) {
  std::string current = link;
  // Up to 40 links are followed: the 41st pass may still find the absent end, but another link
  // there gives ELOOP.
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    FolderEntry entry = SplitPath(current);
    struct stat info {};
    // lstat looks at the link itself; ENOENT is the sought outcome here.
    if (::lstat(current.c_str(), &info) != 0) {
      if (errno != ENOENT) {
        return std::unexpected(SystemError("open", label, errno));
      }
      // "dir/" or "dir/.." at the end names no entry to create.
      if (entry.name.empty() || entry.name == "." || entry.name == "..") {
        return std::unexpected(SystemError("open", label, ENOENT));
      }
      return entry;
    }
    if (!S_ISLNK(info.st_mode)) {
      return std::unexpected(SystemError("open", label, EEXIST));
    }
    struct stat folder {};
    if (::stat(entry.folder.c_str(), &folder) == 0 && OwnedByOther(folder, info)) {
      return Fail("open " + label +
                  ": another user's link in a shared folder (choose another -o FILE)");
    }
    char target[PATH_MAX];
    const ssize_t length = ::readlink(current.c_str(), target, sizeof target);
    // readlink cuts silently, so a full buffer counts as too long.
    if (length < 0 || static_cast<std::size_t>(length) == sizeof target) {
      return std::unexpected(SystemError("open", label, length < 0 ? errno : ENAMETOOLONG));
    }
    const std::string next(target, static_cast<std::size_t>(length));
    // A relative target starts from the link's folder: "a/l" to "b.txt" gives "a/b.txt".
    current = next.starts_with('/') ? next : entry.folder + "/" + next;
  }
  return std::unexpected(SystemError("open", label, ELOOP));
}

} // namespace lumivane::cli
