/*
 * Replaces the content of a named file in one pass of open, write and close, stopping at the first
 * call that fails.
 */
#include "cli/file_output.hpp"

#include "cli/fd.hpp"
#include "cli/files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace lumivane::cli {
namespace {

constexpr mode_t kOwnerOnly = 0600;

} // namespace

Status WriteFile(const std::string& path, BytesView data) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kOwnerOnly));
  if (!fd) {
    return std::unexpected(SystemError("open", path, errno));
  }
  if (auto written = WriteAll(fd.get(), path, data); !written) {
    return written;
  }
  // Closed by hand, because Fd's destructor drops the result of close.
  if (fd.close() != 0) {
    return std::unexpected(SystemError("close", path, errno));
  }
  return {};
}

} // namespace lumivane::cli
