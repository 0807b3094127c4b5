#pragma once

#include "cli/fd.hpp"
#include "cli/removed_on_signal.hpp"
#include "formats/bytes.hpp"
#include "formats/error.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace lumivane::cli {

// A file written in the folder of its final place and named only once it is whole, so that a
// failure never leaves a partial file nor touches an old one. The folder is held open from the
// start, so that the file lands in it even when it is renamed or moved meanwhile; names are
// single entries of that folder. Where the file system can, the file has no name at all until
// then (O_TMPFILE), so that even a killed process leaves nothing behind; elsewhere it has a
// hidden temporary name, removed when the file goes unplaced and when an ending signal ends the
// program. `label` names the target in messages.
class StagedFile {
public:
  // Creates the file (mode 0600) in `folder` (open, O_PATH is enough), which it keeps.
  // Errors: "open LABEL: reason".
  [[nodiscard]] static Result<StagedFile> Create(Fd folder, std::string_view label);

  StagedFile(StagedFile&& other) noexcept;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  StagedFile& operator=(StagedFile&&) = delete;
  ~StagedFile();

  // Reserves `room` bytes where the file system can, so that a full disk or a file-size limit
  // shows now rather than while writing. Errors: "write LABEL: reason".
  [[nodiscard]] Status Reserve(std::uint64_t room, std::string_view label);

  // Gives the file the permission bits `mode` (0777 at most). Errors: "chmod LABEL: reason".
  [[nodiscard]] Status SetMode(mode_t mode, std::string_view label);

  // Makes `data` the whole content, cut to its size, and flushes it to disk.
  // Errors: "write LABEL: reason".
  [[nodiscard]] Status Fill(BytesView data, std::string_view label);

  // Moves the file over `name` in one step, whatever has that name. Errors: "rename LABEL:
  // reason".
  [[nodiscard]] Status Replace(const std::string& name, std::string_view label);

  // Gives the file the first free name of `name`, "base-1.ext", "base-2.ext", ... without ever
  // replacing or following anything that exists, and returns it. `shownFolder` goes before
  // names in messages. Errors: "rename SHOWN-CANDIDATE: reason", "no free file name like
  // SHOWN-NAME".
  [[nodiscard]] Result<std::string> PlaceAsNew(const std::string& name,
                                               std::string_view shownFolder);

private:
  StagedFile(Fd fd, Fd folder, std::string hidden);
  // Gives the file the name `target` unless something has it. Returns 0 or the errno, EEXIST
  // when the name is taken.
  int giveName(const std::string& target);
  // The file has the hidden name `name` (empty: none any more).
  void setHidden(std::string name);

  Fd fd_;
  Fd folder_;
  std::string hidden_; // the temporary name: empty without one, once placed, or moved from
  std::unique_ptr<RemovedOnSignal> removedOnSignal_; // while hidden_ is set
};

} // namespace lumivane::cli
