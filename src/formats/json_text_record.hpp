#pragma once

#include <span>
#include <string>
#include <string_view>

namespace lumivane {

// A text field of a record: its JSON key, and the string it is read into.
struct TextField {
  std::string_view key;
  std::string* value; // a SecretString where the text may be secret; empty before reading
};

// Reads `text` into text fields by the rules of ReadJsonObject with JsonFields::Text (one JSON
// value with white space around it; a key matches exactly, else without regard to ASCII
// letter case, the first such key in byte order; unknown keys ignored; null or a missing key
// leaves a field empty), but without copying a string anywhere but into its field, whose
// buffer is reserved once: no part of a secret is left in freed memory. The keys must differ
// without regard to case. False, with every field still empty, when `text` is not valid JSON,
// is neither an object nor null, or a field's value is neither a string nor null.
[[nodiscard]] bool ReadTextRecord(std::string_view text, std::span<const TextField> fields);

} // namespace lumivane
