#pragma once

#include <string>
#include <utility>

namespace lumivane {

// A std::string for record fields that can hold a key or a plaintext (a link fragment, an
// opened text): it wipes its whole buffer when it goes, so a record can stay a plain struct.
// Growing it still leaves the old block unwiped: reserve first where it is appended to.
class SecretString : public std::string {
public:
  using std::string::string;
  SecretString() = default;
  SecretString(const std::string& text) : std::string(text) {}
  SecretString(std::string&& text) noexcept : std::string(std::move(text)) {}
  SecretString(const SecretString&) = default;
  SecretString(SecretString&&) noexcept = default;
  SecretString& operator=(const SecretString& other);
  SecretString& operator=(SecretString&& other) noexcept;
  ~SecretString();

private:
  void wipe() noexcept;
};

} // namespace lumivane
