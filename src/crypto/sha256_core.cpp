/*
 * Chooses a SHA-256 back end at run time and forwards the public functions to it. The first use
 * picks the CPU's own instructions if the build and the processor have them, else the portable
 * code. The choice is one atomic pointer shared by all threads, which SelectImplementation can
 * replace. Nearly all the hashing functions read it anew on each call; RunFixedRounds does not use
 * it.
 */
#include "crypto/sha256_core.hpp"

#include "crypto/sha256_backend.hpp"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#elif defined(__aarch64__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace lumivane::sha256 {
namespace {

#if defined(__x86_64__) || defined(__i386__)
bool detectShaNi() {
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  // Zero means the CPU lacks this CPUID leaf, so the registers hold no answer.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
    return false;
  }
  // Both flags must be saved now, because the next query overwrites ecx.
  const bool sse41 = (ecx & bit_SSE4_1) != 0;
  const bool ssse3 = (ecx & bit_SSSE3) != 0;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
    return false;
  }
  return sse41 && ssse3 && (ebx & bit_SHA) != 0;
}
#endif

// The back end of `implementation` when the build and the CPU have it, else none.
const Backend* backendFor(Implementation implementation) {
  switch (implementation) {
#if defined(__x86_64__) || defined(__i386__)
  case Implementation::ShaNi: {
    // The static runs the detection once, even when several threads arrive together.
    static const bool supported = detectShaNi();
    return supported ? &kShaNiBackend : nullptr;
  }
#elif defined(__aarch64__)
  case Implementation::ArmV8: {
    // The kernel tells what the CPU offers; reading the ID registers directly would trap.
    static const bool supported = (getauxval(AT_HWCAP) & HWCAP_SHA2) != 0;
    return supported ? &kArmV8Backend : nullptr;
  }
#endif
  case Implementation::Portable:
    return &kPortableBackend;
  // Reached for a back end that belongs to another architecture than this build's.
  default:
    return nullptr;
  }
}

// A static inside the function is set up on first use, so hashing also works during the
// initialisation of other globals.
std::atomic<const Backend*>& active() {
  static std::atomic<const Backend*> backend{[] {
    // No build has both, so the order doesn't matter; the one that is foreign to the build yields
    // null.
    for (const Implementation fast : {Implementation::ShaNi, Implementation::ArmV8}) {
      if (const Backend* found = backendFor(fast)) {
        return found;
      }
    }
    return &kPortableBackend;
  }()};
  return backend;
}

const Backend& current() {
  // Relaxed order is enough: the pointer leads to constant tables, and no other data is published
  // through it.
  return *active().load(std::memory_order_relaxed);
}

} // namespace

bool Supported(Implementation implementation) {
  return backendFor(implementation) != nullptr;
}

Implementation ActiveImplementation() {
  return current().implementation;
}

// A call already running keeps the table it loaded; the change applies to later ones.
bool SelectImplementation(Implementation implementation) {
  const Backend* backend = backendFor(implementation);
  if (backend == nullptr) {
    return false;
  }
  active().store(backend, std::memory_order_relaxed);
  return true;
}

void Compress(State& state, const std::uint8_t* data, std::size_t blocks) {
  current().compress(state, data, blocks);
}

void Compress2(State& a, const std::uint8_t* aData, State& b, const std::uint8_t* bData,
               std::size_t blocks) {
  current().compress2(a, aData, b, bData, blocks);
}

// Always portable, whichever back end is active, so its result must suit every
// FirstWordsOverDigit: working variables as plain words in the order a to h.
FixedRounds RunFixedRounds(const State& start, const std::uint8_t* block, std::size_t quads) {
  return PortableFixedRounds(start, block, quads);
}

TenWords FirstWordsOverDigit(const FixedRounds& from, const std::uint8_t* data, std::size_t blocks,
                             std::size_t at) {
  return current().firstWordsOverDigit(from, data, blocks, at);
}

void IterateHmac(const State& inner, const State& outer, HmacChain& chain, std::uint32_t count) {
  current().iterateHmac(inner, outer, chain, count);
}

void IterateHmac2(const State& inner, const State& outer, HmacChain& a, HmacChain& b,
                  std::uint32_t count) {
  current().iterateHmac2(inner, outer, a, b, count);
}

} // namespace lumivane::sha256
