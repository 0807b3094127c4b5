/*
 * Computes SHA-256 in plain C++ and offers it through a table of functions. Hashing blocks, trying
 * digits and iterating HMAC all end in compressFrom, which expands one block's words, runs its
 * rounds and adds the result to the state. For candidates that differ in one digit,
 * PortableFixedRounds runs the shared first rounds once and firstWordsOverDigit resumes from them.
 */
#include "crypto/sha256_backend.hpp"

#include <cstring>

namespace lumivane::sha256 {
namespace {

// n must stay within 1 to 31: at 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
constexpr std::uint32_t rotr(std::uint32_t x, int n) {
  return (x >> n) | (x << (32 - n));
}

std::uint32_t loadBigEndian(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
         std::uint32_t{p[3]};
}

constexpr int kRounds = 64;
constexpr int kRoundsPerQuad = 4;

// The message schedule of FIPS 180-4 section 6.2.2, step 1.
void expand(const std::uint32_t (&block)[16], std::uint32_t (&w)[kRounds]) {
  for (int t = 0; t < 16; ++t) {
    w[t] = block[t];
  }
  for (int t = 16; t < kRounds; ++t) {
    const std::uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
    const std::uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
}

// Rounds first to last - 1 (step 3) on the working variables.
void runRounds(State& working, const std::uint32_t (&w)[kRounds], int first, int last) {
  auto [a, b, c, d, e, f, g, h] = working;
  for (int t = first; t < last; ++t) {
    const std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                             kRoundConstants[t] + w[t];
    const std::uint32_t t2 =
        (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // Shifted from h down to a, so that each variable takes its neighbour's old value; t1 and t2
    // are computed before any of them changes.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  working = {a, b, c, d, e, f, g, h};
}

// One block given as its sixteen message words, from round `first` on, with the working
// variables that the rounds before it left.
void compressFrom(State& state, State working, int first, const std::uint32_t (&block)[16]) {
  std::uint32_t w[kRounds];
  expand(block, w);
  runRounds(working, w, first, kRounds);
  // The rounds ran on a copy, so state still holds the block's input, which this addition needs
  // even when earlier rounds were skipped.
  for (int i = 0; i < 8; ++i) {
    state[i] += working[i];
  }
}

void compressWords(State& state, const std::uint32_t (&block)[16]) {
  compressFrom(state, state, 0, block);
}

void loadWords(const std::uint8_t* data, std::uint32_t (&words)[16]) {
  for (int t = 0; t < 16; ++t) {
    words[t] = loadBigEndian(data + 4 * t);
  }
}

void compress(State& state, const std::uint8_t* data, std::size_t blocks) {
  std::uint32_t words[16];
  for (std::size_t n = 0; n < blocks; ++n, data += kBlockBytes) {
    loadWords(data, words);
    compressWords(state, words);
  }
}

void compress2(State& a, const std::uint8_t* aData, State& b, const std::uint8_t* bData,
               std::size_t blocks) {
  compress(a, aData, blocks);
  compress(b, bData, blocks);
}

TenWords firstWordsOverDigit(const FixedRounds& from, const std::uint8_t* data, std::size_t blocks,
                             std::size_t at) {
  std::uint8_t copy[kMaxDigitBlocks * kBlockBytes];
  std::memcpy(copy, data, blocks * kBlockBytes);
  // The skipped rounds have already consumed words 0 to first - 1, so a digit in the first block
  // must lie after them: with 2 quads, first is 8 and at must be 32 or more.
  const int first = static_cast<int>(from.quads) * kRoundsPerQuad;
  TenWords out;
  std::uint32_t words[16];
  for (std::uint8_t d = 0; d < out.size(); ++d) {
    copy[at] = static_cast<std::uint8_t>(data[at] + d);
    State state = from.start;
    loadWords(copy, words);
    compressFrom(state, from.working, first, words);
    compress(state, copy + kBlockBytes, blocks - 1);
    out[d] = state[0];
  }
  return out;
}

// The hash of a 32-byte digest under a key state: one block, the digest then the padding.
State hashDigest(const State& key, const State& digest) {
  std::uint32_t words[16] = {};
  for (int t = 0; t < 8; ++t) {
    words[t] = digest[t];
  }
  // The digest fills words 0 to 7; words 9 to 14 stay zero from the initializer.
  words[8] = kDigestPadWord;
  words[15] = kDigestBlockBits;
  State out = key;
  compressWords(out, words);
  return out;
}

void iterateHmac(const State& inner, const State& outer, HmacChain& chain, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    // Both key states have already taken in their key block, so each HMAC costs two compressions.
    // Each u is the input of the next, and a count of 0 leaves u and sum as they were.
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

FixedRounds PortableFixedRounds(const State& start, const std::uint8_t* block, std::size_t quads) {
  std::uint32_t words[16];
  loadWords(block, words);
  std::uint32_t w[kRounds];
  expand(words, w);
  // start is kept beside working because the final addition needs the state from before round 0;
  // with 0 quads the two stay equal.
  FixedRounds fixed{start, start, quads};
  runRounds(fixed.working, w, 0, static_cast<int>(quads) * kRoundsPerQuad);
  return fixed;
}

const Backend kPortableBackend = {Implementation::Portable, compress,    compress2,
                                  firstWordsOverDigit,      iterateHmac, iterateHmac2};

} // namespace lumivane::sha256
