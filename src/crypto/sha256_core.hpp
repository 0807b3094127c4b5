#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lumivane::sha256 {

inline constexpr std::size_t kBlockBytes = 64;
inline constexpr std::size_t kDigestBytes = 32;

// The eight working words; a finished hash is these words written big-endian.
using State = std::array<std::uint32_t, 8>;

inline constexpr State kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// ShaNi: x86's SHA extensions with SSE4.1 and SSSE3. ArmV8: the SHA-256 instructions of arm64
// (HWCAP_SHA2). Portable: plain C++, for every CPU.
enum class Implementation { ShaNi, ArmV8, Portable };

// True when this build has `implementation` and the CPU has the instructions it needs.
bool Supported(Implementation implementation);

// The implementation in use: the CPU's SHA-256 instructions when supported, else the portable
// one, unless another one was selected.
Implementation ActiveImplementation();

// Selects the implementation for every later call (tests and benchmarks force the portable one).
// Returns false, changing nothing, when `implementation` is not supported here.
bool SelectImplementation(Implementation implementation);

// Absorbs `blocks` consecutive 64-byte blocks into `state`.
void Compress(State& state, const std::uint8_t* data, std::size_t blocks);

// Two independent Compress calls run interleaved, as a single chain leaves the SHA units idle.
void Compress2(State& a, const std::uint8_t* aData, State& b, const std::uint8_t* bData,
               std::size_t blocks);

// The state before a block whose first 4 * quads message words are the same for every
// candidate, and the working variables after the 4 * quads rounds that read only those words.
struct FixedRounds {
  State start;
  State working;     // start itself when quads is 0
  std::size_t quads; // 0 to 3: a candidate's varying byte lies in a later word
};

// Runs the rounds of `block` that read only its first 4 * quads words, once for all candidates.
FixedRounds RunFixedRounds(const State& start, const std::uint8_t* block, std::size_t quads);

// The proof-of-work search's inner step, ten candidates at a time: for d = 0 to 9, the first
// state word after absorbing `blocks` (1 or 2) blocks at `data` into `from.start`, with the
// byte data[at] replaced by data[at] + d (data[at] <= 246). The first block's first
// 4 * from.quads words must be those RunFixedRounds saw, and `at` must lie after them in
// that block.
using TenWords = std::array<std::uint32_t, 10>;
TenWords FirstWordsOverDigit(const FixedRounds& from, const std::uint8_t* data, std::size_t blocks,
                             std::size_t at);

// One chain of PBKDF2-HMAC-SHA256's iteration: `u` is the last HMAC output, `sum` the XOR of
// all outputs so far, both as digest words.
struct HmacChain {
  State u;
  State sum;
};

// Advances each chain `count` times: u = HMAC(u) from the precomputed key states (the states
// after the key block XOR-ed with the inner and the outer pad), then sum ^= u.
void IterateHmac(const State& inner, const State& outer, HmacChain& chain, std::uint32_t count);
void IterateHmac2(const State& inner, const State& outer, HmacChain& a, HmacChain& b,
                  std::uint32_t count);

} // namespace lumivane::sha256
