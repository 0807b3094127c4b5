#include "crypto/sha256_backend.hpp"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>
#include <utility>

// Everything here runs only after the dispatcher has seen SHA-NI, SSE4.1 and SSSE3 in CPUID.
// Clang ignores GCC's pragma; its own form covers only the functions defined below.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sha,sse4.1,ssse3"))), apply_to = function)
#else
#pragma GCC target("sha,sse4.1,ssse3")
#endif

namespace lumivane::sha256 {
namespace {

#define LUMIVANE_INLINE __attribute__((always_inline)) inline

// A state in the register layout of the SHA instructions: words A,B,E,F and C,D,G,H.
struct Lanes {
  __m128i abef;
  __m128i cdgh;
};

LUMIVANE_INLINE Lanes loadState(const State& state) {
  const __m128i abcd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state.data()));
  const __m128i efgh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state.data() + 4));
  const __m128i badc = _mm_shuffle_epi32(abcd, 0xB1);
  const __m128i hgfe = _mm_shuffle_epi32(efgh, 0x1B);
  return {_mm_alignr_epi8(badc, hgfe, 8), _mm_blend_epi16(hgfe, badc, 0xF0)};
}

// The state as words A..H in two registers, which is also the first half of a block that
// carries this state as a digest.
LUMIVANE_INLINE void toWords(const Lanes& s, __m128i& abcd, __m128i& efgh) {
  const __m128i feba = _mm_shuffle_epi32(s.abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(s.cdgh, 0xB1);
  abcd = _mm_blend_epi16(feba, dchg, 0xF0);
  efgh = _mm_alignr_epi8(dchg, feba, 8);
}

LUMIVANE_INLINE void storeState(const Lanes& s, State& state) {
  __m128i abcd;
  __m128i efgh;
  toWords(s, abcd, efgh);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data()), abcd);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data() + 4), efgh);
}

LUMIVANE_INLINE void addState(Lanes& s, const Lanes& add) {
  s.abef = _mm_add_epi32(s.abef, add.abef);
  s.cdgh = _mm_add_epi32(s.cdgh, add.cdgh);
}

LUMIVANE_INLINE void loadBlock(const std::uint8_t* data, __m128i (&m)[4]) {
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)),
                            byteSwap);
  }
}

// Rounds 4Q to 4Q+3 for every lane, with the message schedule for later rounds folded in.
template <int Q, std::size_t N> LUMIVANE_INLINE void quad(Lanes (&s)[N], __m128i (&m)[N][4]) {
  const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRoundConstants[4 * Q]));
#pragma GCC unroll 8
  for (std::size_t l = 0; l < N; ++l) {
    __m128i t = _mm_add_epi32(m[l][Q % 4], k);
    s[l].cdgh = _mm_sha256rnds2_epu32(s[l].cdgh, s[l].abef, t);
    if constexpr (Q >= 3 && Q <= 14) {
      const __m128i w = _mm_alignr_epi8(m[l][Q % 4], m[l][(Q + 3) % 4], 4);
      m[l][(Q + 1) % 4] = _mm_sha256msg2_epu32(_mm_add_epi32(m[l][(Q + 1) % 4], w), m[l][Q % 4]);
    }
    t = _mm_shuffle_epi32(t, 0x0E);
    s[l].abef = _mm_sha256rnds2_epu32(s[l].abef, s[l].cdgh, t);
    if constexpr (Q >= 1 && Q <= 12) {
      m[l][(Q + 3) % 4] = _mm_sha256msg1_epu32(m[l][(Q + 3) % 4], m[l][Q % 4]);
    }
  }
}

template <int First, std::size_t N, int... Q>
LUMIVANE_INLINE void quads(Lanes (&s)[N], __m128i (&m)[N][4], std::integer_sequence<int, Q...>) {
  (quad<First + Q>(s, m), ...);
}

// Rounds 4 * First to 63 of one block per lane, without the final addition of the input state.
template <int First = 0, std::size_t N>
LUMIVANE_INLINE void rounds(Lanes (&s)[N], __m128i (&m)[N][4]) {
  quads<First>(s, m, std::make_integer_sequence<int, 16 - First>{});
}

// The message registers as quads 0 to Skipped - 1 leave them: only their msg1 steps change
// anything, and those read only the words of the skipped quads.
template <int Skipped> LUMIVANE_INLINE void skipSchedule(__m128i (&m)[4]) {
  static_assert(Skipped <= 3, "msg2 starts in quad 3");
#pragma GCC unroll 2
  for (int q = 1; q < Skipped; ++q) {
    m[q - 1] = _mm_sha256msg1_epu32(m[q - 1], m[q]);
  }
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
    __m128i m[N][4];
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
// digit's word differs, so nothing is reloaded or converted per candidate but the result word.
// R is the message register that holds the digit, a constant so that all stays in registers;
// the first block's quads before Skipped ran once, in RunFixedRounds.
template <int R, int Skipped>
TenWords firstWordsOverDigitIn(const FixedRounds& from, const std::uint8_t* data,
                               std::size_t blocks, std::size_t at) {
  constexpr std::size_t N = 2;
  __m128i words[kMaxDigitBlocks][4];
  for (std::size_t b = 0; b < blocks; ++b) {
    loadBlock(data + b * kBlockBytes, words[b]);
  }
  skipSchedule<Skipped>(words[0]);
  // One added to the digit's byte, in the message word that holds it (big-endian in the word).
  alignas(16) std::uint32_t unitWords[4] = {};
  unitWords[at / 4 % 4] = 1u << (8 * (3 - at % 4));
  const __m128i unit = _mm_load_si128(reinterpret_cast<const __m128i*>(unitWords));
  __m128i delta = _mm_setzero_si128(); // of the pair's first candidate
  const Lanes start = loadState(from.start);
  const Lanes working = loadState(from.working);

  // The first block is handled apart from a second one, so that what the pairs share (the
  // rounds before the digit's word) stays outside the loop.
  TenWords out;
  for (std::size_t d = 0; d < out.size(); d += N) {
    Lanes s[N];
    __m128i m[N][4];
    for (std::size_t l = 0; l < N; ++l) {
      s[l] = working;
      for (int i = 0; i < 4; ++i) {
        m[l][i] = words[0][i];
      }
      m[l][R] = _mm_add_epi32(m[l][R], l == 0 ? delta : _mm_add_epi32(delta, unit));
    }
    rounds<Skipped>(s, m);
    if (blocks == 1) {
      // Only the first word is wanted, which lives in the A,B,E,F register.
      for (std::size_t l = 0; l < N; ++l) {
        s[l].abef = _mm_add_epi32(s[l].abef, start.abef);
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
      out[d + l] = static_cast<std::uint32_t>(_mm_extract_epi32(s[l].abef, 3));
    }
    delta = _mm_add_epi32(delta, _mm_add_epi32(unit, unit));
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
LUMIVANE_INLINE void digestBlock(const __m128i& abcd, const __m128i& efgh, __m128i (&m)[4]) {
  m[0] = abcd;
  m[1] = efgh;
  m[2] = _mm_setr_epi32(static_cast<int>(kDigestPadWord), 0, 0, 0);
  m[3] = _mm_setr_epi32(0, 0, 0, static_cast<int>(kDigestBlockBits));
}

// PBKDF2's loop with u kept as message words and the sum in register layout, so that nothing
// leaves the registers between the two hashes of an iteration.
template <std::size_t N>
LUMIVANE_INLINE void iterateLanes(const State& inner, const State& outer,
                                  HmacChain* const (&chains)[N], std::uint32_t count) {
  const Lanes innerKey = loadState(inner);
  const Lanes outerKey = loadState(outer);
  __m128i u[N][2];
  Lanes sum[N];
  for (std::size_t l = 0; l < N; ++l) {
    u[l][0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chains[l]->u.data()));
    u[l][1] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chains[l]->u.data() + 4));
    sum[l] = loadState(chains[l]->sum);
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    Lanes s[N];
    __m128i m[N][4];
    for (std::size_t l = 0; l < N; ++l) {
      s[l] = innerKey;
      digestBlock(u[l][0], u[l][1], m[l]);
    }
    rounds(s, m);
    for (std::size_t l = 0; l < N; ++l) {
      addState(s[l], innerKey);
      toWords(s[l], u[l][0], u[l][1]);
      s[l] = outerKey;
      digestBlock(u[l][0], u[l][1], m[l]);
    }
    rounds(s, m);
    for (std::size_t l = 0; l < N; ++l) {
      addState(s[l], outerKey);
      sum[l].abef = _mm_xor_si128(sum[l].abef, s[l].abef);
      sum[l].cdgh = _mm_xor_si128(sum[l].cdgh, s[l].cdgh);
      toWords(s[l], u[l][0], u[l][1]);
    }
  }
  for (std::size_t l = 0; l < N; ++l) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chains[l]->u.data()), u[l][0]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chains[l]->u.data() + 4), u[l][1]);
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

const Backend kShaNiBackend = {Implementation::ShaNi, compress,    compress2,
                               firstWordsOverDigit,   iterateHmac, iterateHmac2};

} // namespace lumivane::sha256

#if defined(__clang__)
#pragma clang attribute pop
#endif

#endif
