// Reading a status reply as a map, for replies of every shape up to the 1 MiB a reply may have:
// the time must grow linearly with the size, whatever the shape.

#include "formats/json_read.hpp"

#include <benchmark/benchmark.h>
#include <string>

namespace lumivane {
namespace {

// {"state":OPEN ITEM,ITEM,... CLOSE} of about `bytes` bytes; `item(i)` writes the i-th item.
template <class Item>
std::string reply(std::size_t bytes, const char* open, const char* close, Item item) {
  std::string text = std::string("{\"state\":") + open;
  for (std::size_t i = 0; text.size() < bytes; ++i) {
    if (i > 0) {
      text += ',';
    }
    text += item(i);
  }
  return text + close + "}";
}

// Many members, each an empty object: every closed object used to cost a scan of its parent.
std::string smallObjects(std::size_t bytes) {
  return reply(bytes, "{", "}", [](std::size_t i) { return "\"k" + std::to_string(i) + "\":{}"; });
}

std::string objectsInAnArray(std::size_t bytes) {
  return reply(bytes, "[", "]", [](std::size_t) { return "{}"; });
}

std::string numbers(std::size_t bytes) {
  return reply(bytes, "[", "]", [](std::size_t i) { return std::to_string(i); });
}

std::string deeplyNested(std::size_t bytes) {
  const std::size_t depth = bytes / 2;
  return "{\"state\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

template <std::string (*Shape)(std::size_t)> void BM_ReadJsonMap(benchmark::State& state) {
  const std::string text = Shape(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto map = ReadJsonMap(text);
    if (!map) {
      state.SkipWithError(map.error().message().c_str());
      break;
    }
    benchmark::DoNotOptimize(map);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.SetComplexityN(state.range(0));
}

constexpr std::int64_t kSmallest = 1 << 14;
constexpr std::int64_t kLargest = 1 << 20; // the most of a reply that is read

BENCHMARK(BM_ReadJsonMap<smallObjects>)
    ->RangeMultiplier(4)
    ->Range(kSmallest, kLargest)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_ReadJsonMap<objectsInAnArray>)
    ->RangeMultiplier(4)
    ->Range(kSmallest, kLargest)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_ReadJsonMap<numbers>)->Arg(kLargest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadJsonMap<deeplyNested>)->Arg(kLargest)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace lumivane
