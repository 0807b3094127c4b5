#include "cli/path_name.hpp"

#include "formats/unicode_category.hpp"
#include "formats/utf8.hpp"

#include <climits>
#include <unistd.h>

namespace lumivane::cli {
namespace {

constexpr std::string_view kSeparators = "/\\";
constexpr std::string_view kReplacement = "_";
// "-" starts an option, "." a hidden file, "+" a command to vi and vim ("+!cmd").
constexpr std::string_view kMisreadFirst = "-.+";

bool hasDrivePrefix(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// Characters that move the terminal's cursor or colours, break the line, or change, hide or
// reorder how the rest of a name is shown ("invoice\u202Etxt.exe" shows as "invoiceexe.txt";
// a Hangul filler or a variation selector shows as nothing).
bool misleading(char32_t rune) {
  return IsControlOrFormat(rune) || IsLineOrParagraphSeparator(rune) || IsDefaultIgnorable(rune);
}

// A byte that is not part of a valid sequence decodes as U+FFFD, a symbol, and is kept as it is.
std::string replaceMisleading(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    const DecodedRune decoded = DecodeRune(name);
    if (misleading(decoded.rune)) {
      out += kReplacement;
    } else {
      out += name.substr(0, decoded.size);
    }
    name.remove_prefix(decoded.size);
  }
  return out;
}

// Nothing but space separators (or nothing at all): it would show as no name.
bool blank(std::string_view name) {
  while (!name.empty()) {
    const DecodedRune decoded = DecodeRune(name);
    if (!IsSpaceSeparator(decoded.rune)) {
      return false;
    }
    name.remove_prefix(decoded.size);
  }
  return true;
}

// The longest start of `text` within `limit` bytes that ends between two characters; a byte
// that is not part of a valid sequence counts as one character.
std::string_view cutAtCharacter(std::string_view text, std::size_t limit) {
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t next = end + DecodeRune(text.substr(end)).size;
    if (next > limit) {
      break;
    }
    end = next;
  }
  return text.substr(0, end);
}

// The extension, which programs take the file's type from, is kept whole as long as some of the
// name before it survives the cut; the cut keeps the start, so a "_" put in front stays.
std::string fit(const std::string& name, std::size_t room) {
  if (name.size() <= room) {
    return name;
  }
  const std::string extension = Extension(name);
  if (extension.size() < room) {
    const std::string_view stem(name.data(), name.size() - extension.size());
    const std::string_view kept = cutAtCharacter(stem, room - extension.size());
    if (!kept.empty()) {
      return std::string(kept) + extension;
    }
  }
  return std::string(cutAtCharacter(name, room));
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

std::size_t NameMax(const std::string& folder) {
  const long max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return max > 0 ? static_cast<std::size_t>(max) : NAME_MAX;
}

std::string SafeFileName(std::string_view sentName, std::size_t maxBytes) {
  std::string name = LastComponent(replaceMisleading(sentName));
  if (name == "." || name == "..") {
    return std::string(kFallbackFileName);
  }
  // Not an option or a command to a program it is handed to, and not hidden from a listing.
  if (!name.empty() && kMisreadFirst.find(name.front()) != std::string_view::npos) {
    name = std::string(kReplacement) + name;
  }
  name = fit(name, maxBytes - kNumberSuffixRoom);
  // After the cut, which can leave only the blanks that a long name starts with.
  if (blank(name)) {
    return std::string(kFallbackFileName);
  }
  return name;
}

} // namespace lumivane::cli
