#pragma once

#include "formats/error.hpp"

#include <string>
#include <string_view>
#include <sys/stat.h>

namespace lumivane::cli {

// A path split into its folder and its last entry: "a/b.txt" is "a" and "b.txt", "b.txt" is
// "." and "b.txt", "/b.txt" is "/" and "b.txt". `shown` is what goes before a new name beside it
// in messages: "a/", "" or "/".
struct FolderEntry {
  std::string folder;
  std::string name;
  std::string shown;
};
FolderEntry SplitPath(const std::string& path);

// The reasons for refusing what another user planted, after "open OUTPUT: ".
inline constexpr std::string_view kOthersFile =
    "another user's file in a shared folder (choose another -o FILE)";
inline constexpr std::string_view kOthersLink =
    "another user's link in a shared folder (choose another -o FILE)";

// Where a chain of symbolic links starting at `link` ends, when it ends at nothing (a dangling
// link): that absent entry. A link of another user in a shared folder (OwnedByOther) is not
// followed, as the kernel's protected_symlinks rule says. Errors: "open LABEL: reason" (ELOOP
// for a chain too long, EEXIST when the end appeared meanwhile), and for such a link "open
// LABEL: another user's link in a shared folder (choose another -o FILE)".
[[nodiscard]] Result<FolderEntry> DanglingEnd(const std::string& link, const std::string& label);

// True when `entry`, in a folder described by `folder`, belongs to another user in a shared
// folder, one that is sticky and writable by all: whoever owns it, and not the folder, may
// read what is written to it. The kernel's protected_regular and protected_fifos rules refuse
// such a file to O_CREAT; an existing file that is opened without O_CREAT needs this check.
bool OwnedByOther(const struct stat& folder, const struct stat& entry);

// OwnedByOther for the object that `path` names, found through any links: false when its
// folder cannot be told.
bool PlantedByOther(const std::string& path, const struct stat& entry);

} // namespace lumivane::cli
