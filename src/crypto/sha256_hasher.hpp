#pragma once

#include "crypto/sha256_core.hpp"
#include "formats/bytes.hpp"

#include <cstdint>

namespace lumivane::sha256 {

// Incremental SHA-256 (FIPS 180-4) on the compression core. It may hold key material, so it
// cannot be copied and wipes itself when it goes.
class Hasher {
public:
  Hasher() = default;
  // Resumes after `absorbed` bytes (a multiple of 64) that left `state`, e.g. an HMAC key block.
  Hasher(const State& state, std::uint64_t absorbed) : state_(state), absorbed_(absorbed) {}
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;
  ~Hasher();

  void Update(BytesView data);
  // Pads and returns the digest as words; the hasher must not be used afterwards.
  State Finish();

private:
  State state_ = kInitialState;
  std::uint64_t absorbed_ = 0;
  std::uint8_t buffer_[kBlockBytes] = {};
  std::size_t buffered_ = 0;
};

// Writes the digest words big-endian into out[0..31].
void WriteDigest(const State& digest, std::uint8_t* out);

} // namespace lumivane::sha256
