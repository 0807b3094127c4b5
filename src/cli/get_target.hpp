#pragma once

#include "cli/fd.hpp"
#include "cli/staged_file.hpp"
#include "cli/target_path.hpp"
#include "formats/bytes.hpp"
#include "formats/error.hpp"

#include <optional>
#include <string>
#include <sys/stat.h>

namespace lumivane::cli {

// Where "get" delivers, made ready before the read request: a target that cannot be written
// then costs no view. Its folder is held open from then on, so that a folder renamed or moved
// meanwhile still gets the content.
class GetTarget {
public:
  // Without `output`: a staged file in the current folder, for a received file (a text goes to
  // stdout and needs none). With `output`:
  // - absent: a staged file beside it, placed with mode 0600 and never over anything;
  // - a regular file that opens for writing: a staged file beside it with its permission bits
  //   (0777), to replace it; an existing file that a replacement would change otherwise (in a
  //   folder taking no new file, of another owner, with other hard links, mounted on its own)
  //   is kept open instead, to be rewritten in place;
  // - a symbolic link: to a regular file, that file kept open to be rewritten in place; to a
  //   FIFO or a device, as those; dangling, a staged file placed where the link ends;
  // - a FIFO: opened now, without waiting; one that nobody reads is refused;
  // - a device: opened only on delivery, as given.
  // A folder (also through a link) and a link into an absent folder are refused, and so is a
  // file, FIFO or link of another user in a shared folder (sticky, writable by all). Room for
  // the largest reply is reserved in what is written. Errors: "open OUTPUT: reason", "write
  // OUTPUT: reason", "chmod OUTPUT: reason", "open OUTPUT: nothing reads from this FIFO (start
  // the reader first)", "open OUTPUT: another user's file in a shared folder (choose another -o
  // FILE)", and without `output` "cannot save a received file in this folder: ... (use -o
  // FILE)".
  [[nodiscard]] static Result<GetTarget> Prepare(const std::string& output);

  // Makes `data` the whole content of the output. Where the output was absent and something
  // took its name meanwhile, that is left alone and the content goes to the first free name
  // beside it: "OUTPUT appeared while the secret was read: left as it is, secret saved as NAME".
  [[nodiscard]] Status WriteOutput(BytesView data);

  // Without output: saves a received file under `name`, or the first free name like it when
  // that is taken (StagedFile::PlaceAsNew). Returns the name written.
  [[nodiscard]] Result<std::string> SaveNew(const std::string& name, BytesView data);

private:
  enum class Delivery {
    Replace, // staged, moved over the existing file
    AddNew,  // staged, given a name that nothing has
    Rewrite, // the existing file, written over and cut
    Stream,  // an open FIFO, written to
    AsGiven, // opened on delivery
  };

  GetTarget(Delivery delivery, std::string output, std::optional<StagedFile> staged, Fd open,
            std::string name = {}, std::string shownFolder = {})
      : delivery_(delivery), output_(std::move(output)), staged_(std::move(staged)),
        open_(std::move(open)), name_(std::move(name)), shownFolder_(std::move(shownFolder)) {}

  // The ways Prepare takes, by what `output` is.
  static Result<GetTarget> staged(const std::string& output, const FolderEntry& entry);
  static Result<GetTarget> existingFile(const std::string& output, const struct stat& info);
  static Result<GetTarget> throughLink(const std::string& output, const struct stat& link);
  static Result<GetTarget> fifo(const std::string& output, const struct stat& info);
  static Result<GetTarget> rewrite(const std::string& output, Fd file);

  Delivery delivery_;
  std::string output_;
  std::optional<StagedFile> staged_; // for Replace and AddNew
  Fd open_;                          // for Rewrite and Stream
  std::string name_;                 // the entry in the staged file's folder
  std::string shownFolder_;          // what goes before a name beside it in messages
};

} // namespace lumivane::cli
