#include "envelope/content.hpp"

#include <benchmark/benchmark.h>
#include <string>

namespace lumivane {
namespace {

// A zero byte, "lumivane:" and lower-case letters without the closing zero byte: the header
// pattern has to look at every letter before it can fail. The time must grow linearly.
void BM_UnpackUnclosedHeader(benchmark::State& state) {
  std::string plaintext(1, '\0');
  plaintext += "lumivane:";
  plaintext.resize(static_cast<std::size_t>(state.range(0)), 'q');
  for (auto _ : state) {
    benchmark::DoNotOptimize(Unpack(plaintext));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_UnpackUnclosedHeader)->RangeMultiplier(4)->Range(1 << 10, 1 << 20)->Complexity();

// A packed file of 16 KiB: header, JSON record, the fields copied out.
void BM_UnpackFile(benchmark::State& state) {
  const Bytes plaintext = PackFile("report.pdf", "application/pdf", std::string(16 << 10, 'x'));
  for (auto _ : state) {
    benchmark::DoNotOptimize(Unpack(plaintext));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(plaintext.size()));
}
BENCHMARK(BM_UnpackFile);

} // namespace
} // namespace lumivane
