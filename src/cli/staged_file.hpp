#pragma once

#include "cli/fd.hpp"
#include "client/bytes.hpp"
#include "client/error.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace lumivane::cli {

// A file written under a hidden temporary name in the folder of its final place and named only
// once it is whole, so that a failure never leaves a partial file nor touches an old one. It is
// removed when it goes without having been placed. `label` names the target in messages.
class StagedFile {
public:
  // Creates ".lumivane-XXXXXX" (mode 0600) in `folder`. Errors: "open LABEL: reason".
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
  // are kept. Errors: "close PATH: reason", "rename PATH: reason".
  [[nodiscard]] Status Replace(const std::string& path);

  // Gives the file the first free name of `name`, "base-1.ext", "base-2.ext", ... without ever
  // replacing or following anything that exists. Returns the name given.
  // Errors: "close NAME: reason", "rename CANDIDATE: reason", "no free file name like NAME".
  [[nodiscard]] Result<std::string> PlaceAsNew(const std::string& name);

private:
  StagedFile(Fd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  Status close(std::string_view label);
  // Names the file `name` if that is free; false (and no error) when it is taken.
  Result<bool> placeIfFree(const std::string& name);

  Fd fd_;
  std::string path_; // the temporary name; empty once placed or moved from
};

} // namespace lumivane::cli
