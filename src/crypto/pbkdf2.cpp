/*
 * Derives key material with PBKDF2 over HMAC-SHA256. The password becomes two key states, inner
 * and outer, computed once and reused by every HMAC, which saves two compressions each time. For
 * each output block firstU makes the first HMAC output, then the iterate calls advance the chain
 * and XOR its outputs together. Buffers holding secrets are wiped once they are no longer needed.
 */
#include "crypto/pbkdf2.hpp"

#include "crypto/sha256_hasher.hpp"

#include <algorithm>
#include <cstring>
#include <openssl/crypto.h>

namespace lumivane {
namespace {

using sha256::HmacChain;
using sha256::kBlockBytes;
using sha256::kDigestBytes;
using sha256::State;

constexpr std::uint8_t kInnerPad = 0x36;
constexpr std::uint8_t kOuterPad = 0x5c;

// The state after the key block XOR-ed with `pad` (RFC 2104 section 2).
State padState(const std::uint8_t (&key)[kBlockBytes], std::uint8_t pad) {
  std::uint8_t block[kBlockBytes];
  for (std::size_t i = 0; i < kBlockBytes; ++i) {
    block[i] = key[i] ^ pad;
  }
  State state = sha256::kInitialState;
  sha256::Compress(state, block, 1);
  OPENSSL_cleanse(block, sizeof block);
  return state;
}

// U_1 of output block `index`: HMAC(password, salt || INT(index)).
State firstU(const State& inner, const State& outer, BytesView salt, std::uint32_t index) {
  // The block index goes in big-endian, so 1 becomes 00 00 00 01.
  const char indexBytes[4] = {static_cast<char>(index >> 24), static_cast<char>(index >> 16),
                              static_cast<char>(index >> 8), static_cast<char>(index)};
  // The key state already covers one block, and the hasher must count those 64 bytes in its final
  // length.
  sha256::Hasher innerHash(inner, kBlockBytes);
  innerHash.Update(salt);
  innerHash.Update({indexBytes, sizeof indexBytes});
  std::uint8_t digest[kDigestBytes];
  sha256::WriteDigest(innerHash.Finish(), digest);
  sha256::Hasher outerHash(outer, kBlockBytes);
  outerHash.Update({reinterpret_cast<const char*>(digest), sizeof digest});
  OPENSSL_cleanse(digest, sizeof digest);
  return outerHash.Finish();
}

} // namespace

SecretBytes Pbkdf2HmacSha256(BytesView password, BytesView salt, std::uint32_t iterations,
                             std::size_t length) {
  // RFC 2104: a key longer than the block is replaced by its hash; shorter ones are zero-padded.
  std::uint8_t key[kBlockBytes] = {};
  // A 64-byte password is used as it is; a 65-byte one shrinks to its 32-byte hash, with zeros
  // after it.
  if (password.size() > kBlockBytes) {
    sha256::Hasher hash;
    hash.Update(password);
    sha256::WriteDigest(hash.Finish(), key);
  } else {
    std::copy(password.begin(), password.end(), reinterpret_cast<char*>(key));
  }
  State inner = padState(key, kInnerPad);
  State outer = padState(key, kOuterPad);
  OPENSSL_cleanse(key, sizeof key);

  SecretBytes out(length);
  // firstU has already done the first iteration; the test keeps 0 from wrapping to a huge count.
  const std::uint32_t rest = iterations > 1 ? iterations - 1 : 0;
  HmacChain chains[2];
  std::uint8_t digest[kDigestBytes];
  // Output blocks are independent chains, so they run two at a time.
  for (std::size_t offset = 0; offset < length; offset += 2 * kDigestBytes) {
    const auto index = static_cast<std::uint32_t>(offset / kDigestBytes + 1);
    // True only if the second block has at least one byte to give: 33 bytes left make a pair, 32
    // don't. This also keeps length - at above zero in the copy below.
    const bool pair = length - offset > kDigestBytes;
    for (int lane = 0; lane < (pair ? 2 : 1); ++lane) {
      chains[lane].u = firstU(inner, outer, salt, index + lane);
      // The sum starts as U_1, since the iterate calls XOR in only the later outputs.
      chains[lane].sum = chains[lane].u;
    }
    if (pair) {
      sha256::IterateHmac2(inner, outer, chains[0], chains[1], rest);
    } else {
      sha256::IterateHmac(inner, outer, chains[0], rest);
    }
    for (int lane = 0; lane < (pair ? 2 : 1); ++lane) {
      const std::size_t at = offset + lane * kDigestBytes;
      sha256::WriteDigest(chains[lane].sum, digest);
      std::memcpy(out.data() + at, digest, std::min(kDigestBytes, length - at));
    }
  }
  OPENSSL_cleanse(digest, sizeof digest);
  OPENSSL_cleanse(chains, sizeof chains);
  OPENSSL_cleanse(inner.data(), sizeof inner);
  OPENSSL_cleanse(outer.data(), sizeof outer);
  return out;
}

} // namespace lumivane
