/*
 * Reads the same text with ReadTextRecord and ReadJsonObject, asking both for the fields name,
 * type and data, and requires the same verdict and, on success, the same values.
 */
#include "formats/json_read.hpp"
#include "formats/json_text_record.hpp"
#include "formats/secret_string.hpp"
#include "fuzz_check.hpp"

#include <cstddef>
#include <cstdint>

using namespace lumivane;

// The text record reader must read exactly what the general reader reads.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string name, type;
  SecretString secret;
  const TextField fields[] = {{"name", &name}, {"type", &type}, {"data", &secret}};
  const bool read = ReadTextRecord(text, fields);
  // A zero byte is valid nowhere in JSON text.
  if (text.find('\0') != std::string_view::npos) {
    // The return keeps such input from the general reader, whose verdict on it is not compared.
    fuzz::Require(!read, "a zero byte refused");
    return 0;
  }
  std::string refName, refType, refData;
  const Status reference = ReadJsonObject(text, [&](JsonFields& f) {
    f.Text("name", refName);
    f.Text("type", refType);
    f.Text("data", refData);
  });
  fuzz::Require(read == static_cast<bool>(reference), "the same verdict");
  // After a refusal the fields are not compared, so either reader may leave them partly filled.
  fuzz::Require(!read || (name == refName && type == refType && secret == refData),
                "the same fields");
  return 0;
}
