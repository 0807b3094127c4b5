#include "crypto/pbkdf2.hpp"
#include "crypto/sha256_core.hpp"
#include "service/solve.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <openssl/evp.h>
#include <string>
#include <vector>

namespace lumivane {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kPassphraseIterations = 600000;
constexpr std::size_t kChainBlocks = 1000;

// Runs a benchmark on one implementation and puts the default back afterwards.
class Using {
public:
  Using(benchmark::State& state, sha256::Implementation implementation) {
    if (!sha256::SelectImplementation(implementation)) {
      state.SkipWithError("this CPU has no SHA-256 instructions");
    }
  }
  Using(const Using&) = delete;
  Using& operator=(const Using&) = delete;
  ~Using() { sha256::SelectImplementation(saved_); }

private:
  sha256::Implementation saved_ = sha256::ActiveImplementation();
};

const std::vector<std::uint8_t>& chainData() {
  static const std::vector<std::uint8_t> data = [] {
    std::vector<std::uint8_t> bytes(2 * kChainBlocks * sha256::kBlockBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] = static_cast<std::uint8_t>(i * 131 + 7);
    }
    return bytes;
  }();
  return data;
}

// One chain: every block waits for the state the previous one left.
void chain(benchmark::State& state, sha256::Implementation implementation) {
  Using use(state, implementation);
  sha256::State s = sha256::kInitialState;
  for (auto _ : state) {
    sha256::Compress(s, chainData().data(), kChainBlocks);
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kChainBlocks));
}
#if defined(__aarch64__)
BENCHMARK_CAPTURE(chain, ArmV8, sha256::Implementation::ArmV8);
#else
BENCHMARK_CAPTURE(chain, ShaNi, sha256::Implementation::ShaNi);
#endif
BENCHMARK_CAPTURE(chain, Portable, sha256::Implementation::Portable);

void BM_ShaNiTwoChains(benchmark::State& state) {
  Using use(state, sha256::Implementation::ShaNi);
  sha256::State a = sha256::kInitialState;
  sha256::State b = sha256::kInitialState;
  const std::uint8_t* data = chainData().data();
  for (auto _ : state) {
    sha256::Compress2(a, data, b, data + kChainBlocks * sha256::kBlockBytes, kChainBlocks);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2 * kChainBlocks));
}
BENCHMARK(BM_ShaNiTwoChains);

// A one-block message per call, as a plain loop over a library digest would hash candidates.
void BM_OpenSslEvpOneShot(benchmark::State& state) {
  std::string message = "service challenge 0123456789abcdef.12345678";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  for (auto _ : state) {
    EVP_Digest(message.data(), message.size(), digest, &size, EVP_sha256(), nullptr);
    benchmark::DoNotOptimize(digest);
    ++message.back();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenSslEvpOneShot);

// Candidates per second: each run solves a fresh challenge of range(0) bytes, and the answer's
// counter tells how many candidates were hashed. 20 bits take about a million candidates.
void solveCandidates(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  std::uint64_t candidates = 0;
  std::uint64_t run = 0;
  for (auto _ : state) {
    std::string challenge = std::to_string(run++);
    challenge.resize(length, 'c');
    const auto answer = Solve(challenge, 20, Deadline::After(1h));
    candidates += std::stoull(answer->substr(length + 1)) + 1;
  }
  state.counters["candidates"] =
      benchmark::Counter(static_cast<double>(candidates), benchmark::Counter::kIsRate);
}
// 32 bytes: one tail block per candidate. 50 bytes: from 5 digits on, the padding spills into a
// second block and each candidate costs two compressions.
void BM_SolveCandidates(benchmark::State& state) {
  solveCandidates(state);
}
BENCHMARK(BM_SolveCandidates)->Arg(32)->Arg(50)->Unit(benchmark::kMillisecond);

// The same with the portable implementation, to compare with the default, which is the CPU's
// instructions where it has them.
void BM_SolveCandidatesPortable(benchmark::State& state) {
  Using use(state, sha256::Implementation::Portable);
  solveCandidates(state);
}
BENCHMARK(BM_SolveCandidatesPortable)->Arg(32)->Unit(benchmark::kMillisecond);

// Solve's candidates per second for a challenge of range(0) bytes over the blocks per second of
// two interleaved full SHA-NI compressions (Compress2), the "ratio" counter: above 1 when the
// search skips work that a full compression does. Each iteration runs one search and then
// about as long a stretch of compressions, and the ratio takes the best rate of each, so that
// other load on the machine, which only ever slows a stretch down, weighs little.
void BM_SolveOverTwoChains(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  using Seconds = std::chrono::duration<double>;
  constexpr int kChainRuns = 500; // about as long as one search
  Using use(state, sha256::Implementation::ShaNi);
  const auto length = static_cast<std::size_t>(state.range(0));
  const std::uint8_t* data = chainData().data();
  sha256::State a = sha256::kInitialState;
  sha256::State b = sha256::kInitialState;
  double bestCandidateRate = 0;
  double bestBlockRate = 0;
  std::uint64_t run = 0;
  for (auto _ : state) {
    std::string challenge = std::to_string(run++);
    challenge.resize(length, 'c');
    const Clock::time_point start = Clock::now();
    const auto answer = Solve(challenge, 20, Deadline::After(1h));
    const Clock::time_point solved = Clock::now();
    for (int i = 0; i < kChainRuns; ++i) {
      sha256::Compress2(a, data, b, data + kChainBlocks * sha256::kBlockBytes, kChainBlocks);
      benchmark::DoNotOptimize(a);
      benchmark::DoNotOptimize(b);
    }
    const Clock::time_point chained = Clock::now();
    const double candidates = static_cast<double>(std::stoull(answer->substr(length + 1)) + 1);
    bestCandidateRate = std::max(bestCandidateRate, candidates / Seconds(solved - start).count());
    bestBlockRate = std::max(bestBlockRate,
                             2.0 * kChainRuns * kChainBlocks / Seconds(chained - solved).count());
  }
  state.counters["candidates/s"] = bestCandidateRate;
  state.counters["blocks/s"] = bestBlockRate;
  state.counters["ratio"] = bestCandidateRate / bestBlockRate;
}
BENCHMARK(BM_SolveOverTwoChains)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_ShaNi1200000Compressions(benchmark::State& state) {
  Using use(state, sha256::Implementation::ShaNi);
  sha256::State s = sha256::kInitialState;
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < 2 * kPassphraseIterations / kChainBlocks; ++i) {
      sha256::Compress(s, chainData().data(), kChainBlocks);
    }
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_ShaNi1200000Compressions)->Unit(benchmark::kMillisecond);

void pbkdf2(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  const std::string salt(16, 's');
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        Pbkdf2HmacSha256("correct horse", salt, kPassphraseIterations, length));
  }
}

void BM_Pbkdf2(benchmark::State& state) {
  pbkdf2(state);
}
BENCHMARK(BM_Pbkdf2)->Arg(32)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_Pbkdf2Portable(benchmark::State& state) {
  Using use(state, sha256::Implementation::Portable);
  pbkdf2(state);
}
BENCHMARK(BM_Pbkdf2Portable)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_OpenSslPbkdf2(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  const std::string password = "correct horse";
  const std::string salt(16, 's');
  std::string out(length, '\0');
  for (auto _ : state) {
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()),
                      static_cast<int>(salt.size()), kPassphraseIterations, EVP_sha256(),
                      static_cast<int>(length), reinterpret_cast<unsigned char*>(out.data()));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_OpenSslPbkdf2)->Arg(32)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace lumivane
