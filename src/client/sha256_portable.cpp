/*
 * Computes SHA-256 in plain C++ and offers it through a table of function pointers. Every entry
 * ends in compressWords, which works on message words: byte input is first converted by compress,
 * while the HMAC loop passes digest words directly and skips that step. The paired entries run
 * their two lanes one after the other. No state is kept between calls; callers own the states and
 * chains that are updated in place.
 */
#include "client/sha256_backend.hpp"

#include <cstring>

namespace lumivane::sha256 {
namespace {

// n must lie between 1 and 31, since a shift by 32 is undefined; the callers use 2 to 25.
constexpr std::uint32_t rotr(std::uint32_t x, int n) {
  return (x >> n) | (x << (32 - n));
}

// Bytes 61 62 63 80 (hex) give 0x61626380. Widening before the shift keeps the top byte out of
// signed int.
std::uint32_t loadBigEndian(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
         std::uint32_t{p[3]};
}

// FIPS 180-4 section 6.2.2 on one block given as its sixteen message words.
void compressWords(State& state, const std::uint32_t (&block)[16]) {
  std::uint32_t w[64];
  for (int t = 0; t < 16; ++t) {
    w[t] = block[t];
  }
  // Each new word depends on earlier ones only: w[16] takes w[0], w[1], w[9] and w[14].
  for (int t = 16; t < 64; ++t) {
    const std::uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
    const std::uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  // These are copies, so state still holds the input value for the final addition.
  auto [a, b, c, d, e, f, g, h] = state;
  for (int t = 0; t < 64; ++t) {
    const std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                             kRoundConstants[t] + w[t];
    const std::uint32_t t2 =
        (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // Shifting from h upwards lets each variable take its neighbour's old value; another order
    // would overwrite values still needed.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  const State out = {a, b, c, d, e, f, g, h};
  for (int i = 0; i < 8; ++i) {
    state[i] += out[i];
  }
}

void compress(State& state, const std::uint8_t* data, std::size_t blocks) {
  std::uint32_t words[16];
  for (std::size_t n = 0; n < blocks; ++n, data += kBlockBytes) {
    for (int t = 0; t < 16; ++t) {
      words[t] = loadBigEndian(data + 4 * t);
    }
    compressWords(state, words);
  }
}

void compress2(State& a, const std::uint8_t* aData, State& b, const std::uint8_t* bData,
               std::size_t blocks) {
  compress(a, aData, blocks);
  compress(b, bData, blocks);
}

// Each candidate byte is computed from data, not from the previous copy, so the steps don't add
// up: '0' gives '0' to '9'. data[at] must be at most 246 or the byte wraps, and blocks at most
// kMaxDigitBlocks or the copy overflows.
TenWords firstWordsOverDigit(const State& start, const std::uint8_t* data, std::size_t blocks,
                             std::size_t at) {
  std::uint8_t copy[kMaxDigitBlocks * kBlockBytes];
  std::memcpy(copy, data, blocks * kBlockBytes);
  TenWords words;
  for (std::uint8_t d = 0; d < words.size(); ++d) {
    copy[at] = static_cast<std::uint8_t>(data[at] + d);
    State state = start;
    compress(state, copy, blocks);
    words[d] = state[0];
  }
  return words;
}

// The hash of a 32-byte digest under a key state: one block, the digest then the padding.
State hashDigest(const State& key, const State& digest) {
  std::uint32_t words[16] = {};
  for (int t = 0; t < 8; ++t) {
    words[t] = digest[t];
  }
  // Words 9 to 14 stay zero from the initialiser, as the padding requires.
  words[8] = kDigestPadWord;
  // In HMAC the length also counts the key block absorbed earlier: 64 + 32 bytes are 768 bits.
  words[15] = kDigestBlockBits;
  State out = key;
  compressWords(out, words);
  return out;
}

// The caller must have set u and sum to the first HMAC output; a count of 0 leaves them unchanged.
void iterateHmac(const State& inner, const State& outer, HmacChain& chain, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    chain.u = hashDigest(outer, hashDigest(inner, chain.u));
    for (int t = 0; t < 8; ++t) {
      chain.sum[t] ^= chain.u[t];
    }
  }
}

void iterateHmac2(const State& inner, const State& outer, HmacChain& a, HmacChain& b,
                  std::uint32_t count) {
  iterateHmac(inner, outer, a, count);
  iterateHmac(inner, outer, b, count);
}

} // namespace

const Backend kPortableBackend = {compress, compress2, firstWordsOverDigit, iterateHmac,
                                  iterateHmac2};

} // namespace lumivane::sha256
