/*
 * Reads arbitrary bytes as a JSON map: a refusal must give a one-line error under 200 bytes, and
 * in an accepted map each number, however deeply nested, must be held as a double.
 */
#include "formats/json_read.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>

using namespace lumivane;

namespace {

// Every number, at any depth, is held as a double.
bool onlyDoubles(const nlohmann::json& value) {
  if (value.is_number()) {
    return value.is_number_float();
  }
  // Iterating an object yields its member values, so one loop serves arrays and objects; an empty
  // one passes.
  if (value.is_structured()) {
    for (const auto& item : value) {
      if (!onlyDoubles(item)) {
        return false;
      }
    }
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto map = ReadJsonMap(body);
  if (!map) {
    fuzz::Require(fuzz::OneLine(map.error().message()) && map.error().message().size() < 200,
                  "a short one-line error");
    return 0;
  }
  for (const auto& [key, value] : *map) {
    fuzz::Require(onlyDoubles(value), "numbers as doubles");
  }
  return 0;
}
