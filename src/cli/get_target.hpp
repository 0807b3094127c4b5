#pragma once

#include "cli/fd.hpp"
#include "cli/staged_file.hpp"
#include "formats/bytes.hpp"
#include "formats/error.hpp"

#include <optional>
#include <string>

namespace lumivane::cli {

// Where "get" delivers, made ready before the read request: a target that cannot be written
// then costs no view.
class GetTarget {
public:
  // Without `output`: a staged file in the current folder, for a received file (a text goes to
  // stdout and needs none). With `output` absent or a regular file that opens for writing: a
  // staged file beside it; an existing file that a replacement would change otherwise (in a
  // folder taking no new file, of another owner, with other hard links, mounted on its own) is kept
  // open instead, to be rewritten in place. A folder is refused. Anything else (a symbolic link, a
  // device, a FIFO) is opened only on delivery, as given. Errors: "open OUTPUT: reason", "write
  // OUTPUT: reason", and without `output` "cannot save a received file in this folder: ... (use -o
  // FILE)".
  [[nodiscard]] static Result<GetTarget> Prepare(const std::string& output);

  // Makes `data` the whole content of the output.
  [[nodiscard]] Status WriteOutput(BytesView data);

  // Without output: saves a received file under `name`, or the first free name like it when
  // that is taken (StagedFile::PlaceAsNew). Returns the name written.
  [[nodiscard]] Result<std::string> SaveNew(const std::string& name, BytesView data);

private:
  GetTarget(std::string output, std::optional<StagedFile> staged, Fd inPlace)
      : output_(std::move(output)), staged_(std::move(staged)), inPlace_(std::move(inPlace)) {}

  std::string output_;
  std::optional<StagedFile> staged_; // none: the output is written directly
  Fd inPlace_;                       // the output opened for writing in place, or none
};

} // namespace lumivane::cli
