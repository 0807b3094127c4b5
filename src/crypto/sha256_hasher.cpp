/*
 * Hashes a message given in pieces of any length with a compression function that takes only whole
 * 64-byte blocks. Update compresses full blocks straight from the input and keeps the tail in
 * buffer_, so buffered_ is below 64 between calls; Finish relies on that for room for the first
 * padding byte.
 */
#include "crypto/sha256_hasher.hpp"

#include <algorithm>
#include <cstring>
#include <openssl/crypto.h>

namespace lumivane::sha256 {

Hasher::~Hasher() {
  // A plain memset just before destruction could be optimized away.
  OPENSSL_cleanse(state_.data(), sizeof state_);
  OPENSSL_cleanse(buffer_, sizeof buffer_);
}

void Hasher::Update(BytesView data) {
  if (data.empty()) {
    return;
  }
  const auto* in = reinterpret_cast<const std::uint8_t*>(data.data());
  std::size_t left = data.size();
  absorbed_ += left;
  if (buffered_ > 0) {
    const std::size_t take = std::min(left, kBlockBytes - buffered_);
    std::memcpy(buffer_ + buffered_, in, take);
    buffered_ += take;
    in += take;
    left -= take;
    if (buffered_ < kBlockBytes) {
      return;
    }
    Compress(state_, buffer_, 1);
    buffered_ = 0;
  }
  const std::size_t whole = left / kBlockBytes;
  Compress(state_, in, whole);
  in += whole * kBlockBytes;
  left -= whole * kBlockBytes;
  std::memcpy(buffer_, in, left);
  buffered_ = left;
}

State Hasher::Finish() {
  // FIPS 180-4 section 5.1.1: 0x80, zeros, then the length in bits in the last 8 bytes.
  constexpr std::size_t kLengthBytes = 8;
  const std::uint64_t bits = absorbed_ * 8;
  buffer_[buffered_++] = 0x80;
  // The length needs bytes 56 to 63. With 55 bytes buffered the 0x80 makes 56 and one block is
  // enough; with 56 it makes 57, so this block is filled with zeros and the length goes into
  // another.
  if (buffered_ > kBlockBytes - kLengthBytes) {
    std::memset(buffer_ + buffered_, 0, kBlockBytes - buffered_);
    Compress(state_, buffer_, 1);
    buffered_ = 0;
  }
  std::memset(buffer_ + buffered_, 0, kBlockBytes - kLengthBytes - buffered_);
  for (std::size_t i = 0; i < kLengthBytes; ++i) {
    buffer_[kBlockBytes - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
  Compress(state_, buffer_, 1);
  buffered_ = 0;
  return state_;
}

void WriteDigest(const State& digest, std::uint8_t* out) {
  for (std::size_t i = 0; i < digest.size(); ++i) {
    out[4 * i] = static_cast<std::uint8_t>(digest[i] >> 24);
    out[4 * i + 1] = static_cast<std::uint8_t>(digest[i] >> 16);
    out[4 * i + 2] = static_cast<std::uint8_t>(digest[i] >> 8);
    out[4 * i + 3] = static_cast<std::uint8_t>(digest[i]);
  }
}

} // namespace lumivane::sha256
