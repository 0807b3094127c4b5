#include "cli/passphrase.hpp"

#include "cli/files.hpp"

#include <cstdlib>
#include <string_view>

namespace lumivane::cli {

Result<SecretBytes> passphrase(const std::string& file) {
  if (file.empty()) {
    const char* value = std::getenv(kPassphraseVariable);
    return SecretBytes(std::string_view(value == nullptr ? "" : value));
  }
  auto content = ReadFile(file);
  if (!content) {
    return std::unexpected(content.error());
  }
  std::string_view text = content->view();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return SecretBytes(text);
}

} // namespace lumivane::cli
