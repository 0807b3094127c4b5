#pragma once

#include "cli/fd.hpp"
#include "formats/bytes.hpp"
#include "formats/error.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace lumivane::cli {

// A file written in the folder of its final place and named only once it is whole, so that a
// failure never leaves a partial file nor touches an old one. Where the file system can, it has
// no name at all until then (O_TMPFILE), so that even a killed process leaves nothing behind;
// elsewhere it has a hidden temporary name, removed when the file goes without having been
// placed. `label` names the target in messages.
class StagedFile {
public:
  // Creates the file (mode 0600) in `folder`. Errors: "open LABEL: reason".
  [[nodiscard]] static Result<StagedFile> Create(const std::string& folder, std::string_view label);

  StagedFile(StagedFile&& other) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  StagedFile& operator=(StagedFile&&) = delete;
  ~StagedFile();

  // Reserves `room` bytes where the file system can, so that a full disk or a file-size limit
  // shows now rather than while writing. Errors: "write LABEL: reason".
  [[nodiscard]] Status Reserve(std::uint64_t room, std::string_view label);

  // Makes `data` the whole content, cut to its size, and flushes it to disk.
  // Errors: "write LABEL: reason".
  [[nodiscard]] Status Fill(BytesView data, std::string_view label);

  // Moves the file over `path` in one step. An existing regular file's permission bits (0777)
  // are kept. Errors: "chmod PATH: reason", "rename PATH: reason".
  [[nodiscard]] Status Replace(const std::string& path);

  // Gives the file the first free name of `name`, "base-1.ext", "base-2.ext", ... without ever
  // replacing or following anything that exists. Returns the name given.
  // Errors: "rename CANDIDATE: reason", "no free file name like NAME".
  [[nodiscard]] Result<std::string> PlaceAsNew(const std::string& name);

private:
  StagedFile(Fd fd, std::string folder, std::string path)
      : fd_(std::move(fd)), folder_(std::move(folder)), path_(std::move(path)) {}
  // Gives the file the name `target` unless something has it. Returns 0 or the errno, EEXIST
  // when the name is taken.
  int giveName(const std::string& target);

  Fd fd_;
  std::string folder_;
  std::string path_; // the temporary name: empty without one, once placed, or moved from
};

} // namespace lumivane::cli
