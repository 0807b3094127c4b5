#pragma once

#include "formats/bytes.hpp"

#include <cstddef>
#include <utility>
#include <vector>

namespace lumivane {

// Owns key material and wipes it when it goes. Move-only, and its buffer never grows, so no
// unwiped copy is left behind in a reallocated block.
class SecretBytes {
public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t size) : bytes_(size) {}
  explicit SecretBytes(BytesView data) : bytes_(data.begin(), data.end()) {}
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {}
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  ~SecretBytes();

  char* data() { return bytes_.data(); }
  const char* data() const { return bytes_.data(); }
  unsigned char* udata() { return reinterpret_cast<unsigned char*>(bytes_.data()); }
  const unsigned char* udata() const {
    return reinterpret_cast<const unsigned char*>(bytes_.data());
  }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  BytesView view() const { return {bytes_.data(), bytes_.size()}; }

private:
  void wipe();

  std::vector<char> bytes_;
};

} // namespace lumivane
