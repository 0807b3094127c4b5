#include "crypto/sha256_backend.hpp"

#if defined(__aarch64__)

#include <utility>

// Everything here runs only after the dispatcher has seen HWCAP_SHA2. Clang ignores GCC's
// pragma; its own form covers only the functions defined below. GCC 12 declares the SHA-256
// intrinsics under "+crypto" (AES with SHA-2), so a caller must have all of it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sha2"))), apply_to = function)
#else
#pragma GCC target("+crypto")
#endif

#include <arm_neon.h>

namespace lumivane::sha256 {
namespace {

#define LUMIVANE_INLINE __attribute__((always_inline)) inline

// A state as the instructions take it: words A..D and E..H, in the order that State holds.
struct Lanes {
  uint32x4_t abcd;
  uint32x4_t efgh;
};

LUMIVANE_INLINE Lanes loadState(const State& state) {
  return {vld1q_u32(state.data()), vld1q_u32(state.data() + 4)};
}

LUMIVANE_INLINE void storeState(const Lanes& s, State& state) {
  vst1q_u32(state.data(), s.abcd);
  vst1q_u32(state.data() + 4, s.efgh);
}

LUMIVANE_INLINE void addState(Lanes& s, const Lanes& add) {
  s.abcd = vaddq_u32(s.abcd, add.abcd);
  s.efgh = vaddq_u32(s.efgh, add.efgh);
}

LUMIVANE_INLINE void loadBlock(const std::uint8_t* data, uint32x4_t (&m)[4]) {
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    m[i] = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(data + 16 * i)));
  }
}

// Rounds 4Q to 4Q+3 for every lane, and the message words of quad Q + 4 in place of those of
// quad Q. Before quad First only the message schedule runs: the working variables start as
// those rounds left them.
template <int Q, int First, std::size_t N>
LUMIVANE_INLINE void quad(Lanes (&s)[N], uint32x4_t (&m)[N][4]) {
  const uint32x4_t k = vld1q_u32(&kRoundConstants[4 * Q]);
#pragma GCC unroll 8
  for (std::size_t l = 0; l < N; ++l) {
    [[maybe_unused]] const uint32x4_t wk = vaddq_u32(m[l][Q % 4], k);
    if constexpr (Q < 12) {
      m[l][Q % 4] = vsha256su1q_u32(vsha256su0q_u32(m[l][Q % 4], m[l][(Q + 1) % 4]),
                                    m[l][(Q + 2) % 4], m[l][(Q + 3) % 4]);
    }
    if constexpr (Q >= First) {
      const uint32x4_t abcd = s[l].abcd;
      s[l].abcd = vsha256hq_u32(abcd, s[l].efgh, wk);
      s[l].efgh = vsha256h2q_u32(s[l].efgh, abcd, wk);
    }
  }
}

template <int First, std::size_t N, int... Q>
LUMIVANE_INLINE void quads(Lanes (&s)[N], uint32x4_t (&m)[N][4], std::integer_sequence<int, Q...>) {
  (quad<Q, First>(s, m), ...);
}

// Rounds 4 * First to 63 of one block per lane, without the final addition of the input state.
template <int First = 0, std::size_t N>
LUMIVANE_INLINE void rounds(Lanes (&s)[N], uint32x4_t (&m)[N][4]) {
  quads<First>(s, m, std::make_integer_sequence<int, 16>{});
}

template <std::size_t N>
LUMIVANE_INLINE void compressLanes(State* const (&states)[N], const std::uint8_t* const (&data)[N],
                                   std::size_t blocks) {
  Lanes s[N];
  for (std::size_t l = 0; l < N; ++l) {
    s[l] = loadState(*states[l]);
  }
  for (std::size_t n = 0; n < blocks; ++n) {
    Lanes start[N];
    uint32x4_t m[N][4];
    for (std::size_t l = 0; l < N; ++l) {
      start[l] = s[l];
      loadBlock(data[l] + n * kBlockBytes, m[l]);
    }
    rounds(s, m);
    for (std::size_t l = 0; l < N; ++l) {
      addState(s[l], start[l]);
    }
  }
  for (std::size_t l = 0; l < N; ++l) {
    storeState(s[l], *states[l]);
  }
}

// Ten candidates as five pairs; each pair starts from the same state and block words, only the
// digit's word differs. R is the message register that holds the digit, a constant so that all
// stays in registers; the first block's quads before Skipped ran once, in RunFixedRounds.
template <int R, int Skipped>
TenWords firstWordsOverDigitIn(const FixedRounds& from, const std::uint8_t* data,
                               std::size_t blocks, std::size_t at) {
  constexpr std::size_t N = 2;
  uint32x4_t words[kMaxDigitBlocks][4];
  for (std::size_t b = 0; b < blocks; ++b) {
    loadBlock(data + b * kBlockBytes, words[b]);
  }
  // One added to the digit's byte, in the message word that holds it (big-endian in the word).
  std::uint32_t unitWords[4] = {};
  unitWords[at / 4 % 4] = 1u << (8 * (3 - at % 4));
  const uint32x4_t unit = vld1q_u32(unitWords);
  uint32x4_t delta = vdupq_n_u32(0); // of the pair's first candidate
  const Lanes start = loadState(from.start);
  const Lanes working = loadState(from.working);

  TenWords out;
  for (std::size_t d = 0; d < out.size(); d += N) {
    Lanes s[N];
    uint32x4_t m[N][4];
    for (std::size_t l = 0; l < N; ++l) {
      s[l] = working;
      for (int i = 0; i < 4; ++i) {
        m[l][i] = words[0][i];
      }
      m[l][R] = vaddq_u32(m[l][R], l == 0 ? delta : vaddq_u32(delta, unit));
    }
    rounds<Skipped>(s, m);
    if (blocks == 1) {
      // Only the first word is wanted, which lives in the A..D register.
      for (std::size_t l = 0; l < N; ++l) {
        s[l].abcd = vaddq_u32(s[l].abcd, start.abcd);
      }
    } else {
      Lanes before[N];
      for (std::size_t l = 0; l < N; ++l) {
        addState(s[l], start);
        before[l] = s[l];
        for (int i = 0; i < 4; ++i) {
          m[l][i] = words[1][i];
        }
      }
      rounds(s, m);
      for (std::size_t l = 0; l < N; ++l) {
        addState(s[l], before[l]);
      }
    }
    for (std::size_t l = 0; l < N; ++l) {
      out[d + l] = vgetq_lane_u32(s[l].abcd, 0);
    }
    delta = vaddq_u32(delta, vaddq_u32(unit, unit));
  }
  return out;
}

using DigitKernel = TenWords (*)(const FixedRounds&, const std::uint8_t*, std::size_t, std::size_t);

// Indexed by the digit's register and the skipped quads, which come before that register.
constexpr DigitKernel kDigitKernels[4][kMaxFixedQuads + 1] = {
    {firstWordsOverDigitIn<0, 0>},
    {firstWordsOverDigitIn<1, 0>, firstWordsOverDigitIn<1, 1>},
    {firstWordsOverDigitIn<2, 0>, firstWordsOverDigitIn<2, 1>, firstWordsOverDigitIn<2, 2>},
    {firstWordsOverDigitIn<3, 0>, firstWordsOverDigitIn<3, 1>, firstWordsOverDigitIn<3, 2>,
     firstWordsOverDigitIn<3, 3>},
};

TenWords firstWordsOverDigit(const FixedRounds& from, const std::uint8_t* data, std::size_t blocks,
                             std::size_t at) {
  return kDigitKernels[at % kBlockBytes / 16][from.quads](from, data, blocks, at);
}

// The block of a 32-byte digest under a key state: the digest words, then fixed padding.
LUMIVANE_INLINE void digestBlock(const Lanes& digest, const Lanes& padding, uint32x4_t (&m)[4]) {
  m[0] = digest.abcd;
  m[1] = digest.efgh;
  m[2] = padding.abcd;
  m[3] = padding.efgh;
}

// PBKDF2's loop with u and the sum in registers, so that nothing leaves them between the two
// hashes of an iteration.
template <std::size_t N>
LUMIVANE_INLINE void iterateLanes(const State& inner, const State& outer,
                                  HmacChain* const (&chains)[N], std::uint32_t count) {
  constexpr State kPadding = {kDigestPadWord, 0, 0, 0, 0, 0, 0, kDigestBlockBits};
  const Lanes padding = loadState(kPadding);
  const Lanes innerKey = loadState(inner);
  const Lanes outerKey = loadState(outer);
  Lanes u[N];
  Lanes sum[N];
  for (std::size_t l = 0; l < N; ++l) {
    u[l] = loadState(chains[l]->u);
    sum[l] = loadState(chains[l]->sum);
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    Lanes s[N];
    uint32x4_t m[N][4];
    for (std::size_t l = 0; l < N; ++l) {
      s[l] = innerKey;
      digestBlock(u[l], padding, m[l]);
    }
    rounds(s, m);
    for (std::size_t l = 0; l < N; ++l) {
      addState(s[l], innerKey);
      digestBlock(s[l], padding, m[l]);
      s[l] = outerKey;
    }
    rounds(s, m);
    for (std::size_t l = 0; l < N; ++l) {
      addState(s[l], outerKey);
      u[l] = s[l];
      sum[l].abcd = veorq_u32(sum[l].abcd, s[l].abcd);
      sum[l].efgh = veorq_u32(sum[l].efgh, s[l].efgh);
    }
  }
  for (std::size_t l = 0; l < N; ++l) {
    storeState(u[l], chains[l]->u);
    storeState(sum[l], chains[l]->sum);
  }
}

void compress(State& state, const std::uint8_t* data, std::size_t blocks) {
  compressLanes<1>({&state}, {data}, blocks);
}

void compress2(State& a, const std::uint8_t* aData, State& b, const std::uint8_t* bData,
               std::size_t blocks) {
  compressLanes<2>({&a, &b}, {aData, bData}, blocks);
}

void iterateHmac(const State& inner, const State& outer, HmacChain& chain, std::uint32_t count) {
  iterateLanes<1>(inner, outer, {&chain}, count);
}

void iterateHmac2(const State& inner, const State& outer, HmacChain& a, HmacChain& b,
                  std::uint32_t count) {
  iterateLanes<2>(inner, outer, {&a, &b}, count);
}

#undef LUMIVANE_INLINE

} // namespace

const Backend kArmV8Backend = {Implementation::ArmV8, compress,    compress2,
                               firstWordsOverDigit,   iterateHmac, iterateHmac2};

} // namespace lumivane::sha256

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif
