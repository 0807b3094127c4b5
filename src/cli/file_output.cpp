#include "cli/file_output.hpp"

#include "cli/fd.hpp"
#include "cli/files.hpp"
#include "cli/path_name.hpp"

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
  if (auto written = WriteAll(fd, path, data); !written) {
    return written;
  }
  if (fd.close() != 0) {
    return std::unexpected(SystemError("close", path, errno));
  }
  return {};
}

std::string SafeFileName(std::string_view sentName) {
  std::string cleaned(sentName);
  for (char& c : cleaned) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      c = '_';
    }
  }
  std::string name = LastComponent(cleaned);
  if (name.empty() || name == "." || name == "..") {
    return std::string(kFallbackFileName);
  }
  return name;
}

} // namespace lumivane::cli
