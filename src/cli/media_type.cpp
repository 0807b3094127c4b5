/*
 * Finds the media type of a file extension, first in a built-in map and then in the text of the
 * system's mime.types table. Both lookups share one lower-case key that keeps its leading dot, so
 * ".PNG" and ".png" meet the same entry. The built-in map wins where both know an extension, and
 * an empty result means that no type was found.
 */
#include "cli/media_type.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace lumivane::cli {
namespace {

constexpr const char* kSystemTable = "/etc/mime.types";

using Table = std::map<std::string, std::string, std::less<>>;

// Built on the first call and shared afterwards; keys must be lower case with their dot, or the
// lookup never reaches them.
const Table& builtIn() {
  static const Table table = {
      {".avif", "image/avif"},
      {".bmp", "image/bmp"},
      {".css", "text/css"},
      {".csv", "text/csv"},
      {".doc", "application/msword"},
      {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {".gif", "image/gif"},
      {".gz", "application/gzip"},
      {".htm", "text/html"},
      {".html", "text/html"},
      {".ico", "image/vnd.microsoft.icon"},
      {".jpeg", "image/jpeg"},
      {".jpg", "image/jpeg"},
      {".js", "text/javascript"},
      {".json", "application/json"},
      {".md", "text/markdown"},
      {".mjs", "text/javascript"},
      {".mp3", "audio/mpeg"},
      {".mp4", "video/mp4"},
      {".odt", "application/vnd.oasis.opendocument.text"},
      {".pdf", "application/pdf"},
      {".pem", "application/x-pem-file"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".tar", "application/x-tar"},
      {".txt", "text/plain"},
      {".wasm", "application/wasm"},
      {".webp", "image/webp"},
      {".xls", "application/vnd.ms-excel"},
      {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {".xml", "text/xml"},
      {".yaml", "application/yaml"},
      {".yml", "application/yaml"},
      {".zip", "application/zip"},
  };
  return table;
}

// Shifts only ASCII A to Z ('A', 65, becomes 'a', 97), so the bytes of UTF-8 letters pass through
// and the locale plays no part.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c);
  });
  return out;
}

// Lines of "type ext ext ...", "#" starting a comment.
std::string lookUpMimeTypes(std::string_view wanted, std::string_view text) {
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    // Without a "#", find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string type;
    std::string ext;
    if (!(words >> type)) {
      continue;
    }
    while (words >> ext) {
      // The table lists extensions without the dot: for "image/jpeg jpeg JPG", ".jpg" matches the
      // second one. The first matching line wins.
      if ("." + lower(ext) == wanted) {
        return type;
      }
    }
  }
  return {};
}

std::string readSystemTable() {
  std::ifstream in(kSystemTable, std::ios::binary);
  std::ostringstream text;
  // A table that cannot be opened adds nothing here, so the result is empty and not an error.
  text << in.rdbuf();
  return text.str();
}

} // namespace

std::string MediaTypeFor(std::string_view extension, std::string_view mimeTypesText) {
  if (extension.size() < 2 || extension[0] != '.') {
    return {};
  }
  const std::string wanted = lower(extension);
  if (auto it = builtIn().find(wanted); it != builtIn().end()) {
    return it->second;
  }
  return lookUpMimeTypes(wanted, mimeTypesText);
}

std::string MediaTypeFor(std::string_view extension) {
  // The system table is read only when the built-in one does not know the extension.
  const std::string found = MediaTypeFor(extension, "");
  return found.empty() ? MediaTypeFor(extension, readSystemTable()) : found;
}

} // namespace lumivane::cli
