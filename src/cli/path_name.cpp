#include "cli/path_name.hpp"

namespace lumivane::cli {
namespace {

constexpr std::string_view kSeparators = "/\\";

bool hasDrivePrefix(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

} // namespace

std::string LastComponent(std::string_view path) {
  if (hasDrivePrefix(path)) {
    path.remove_prefix(2);
  }
  const auto end = path.find_last_not_of(kSeparators);
  if (end == std::string_view::npos) {
    return {};
  }
  path = path.substr(0, end + 1);
  const auto sep = path.find_last_of(kSeparators);
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::string Extension(std::string_view path) {
  const auto dot = path.find_last_of('.');
  if (dot == std::string_view::npos) {
    return {};
  }
  const auto sep = path.find_last_of(kSeparators);
  if (sep != std::string_view::npos && sep > dot) {
    return {};
  }
  return std::string(path.substr(dot));
}

} // namespace lumivane::cli
