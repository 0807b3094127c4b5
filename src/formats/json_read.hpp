#pragma once

#include "formats/error.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace lumivane {

// Parses `text` as exactly one JSON value with nothing but JSON white space around it.
// Errors: "json: unexpected end of input", "json: syntax error at offset N", "json:
// unexpected text after the JSON value at offset N", "json: number out of range". Duplicate
// keys: the last one wins.
[[nodiscard]] Result<nlohmann::json> ParseJson(std::string_view text);

// nlohmann's lexer takes a zero byte for the end of the input, so "{}\0junk" parses as "{}".
// Whatever reads JSON with nlohmann calls this after a successful parse (ParseJson does): no
// value holds a raw zero byte, so any is after it. Error: "json: unexpected text after the
// JSON value at offset N", N that of the first zero byte.
[[nodiscard]] Status RefuseTextAfterZeroByte(std::string_view text);

// Whether a JSON key matches a field's key without regard to ASCII letter case, as the
// lenient record readers match them (no other folding).
bool EqualFoldKey(std::string_view a, std::string_view b);

// Reads the members of one JSON object into a record's fields, leniently: a key matches
// exactly, else without regard to ASCII letter case (the first such key in byte order);
// unknown keys are ignored; a missing key or null leaves the field as it is. A value of the
// wrong kind is an error; the first one is kept, later fields are still read, and Done()
// reports it as one line naming the field ("json: cannot read string into integer field
// views_left"). Over null nothing is read; over any other non-object Done() fails.
class JsonFields {
public:
  // `value` must outlive the reader. `path` prefixes field names in messages ("pow.").
  explicit JsonFields(const nlohmann::json& value, std::string path = {});

  // Only a JSON string.
  void Text(std::string_view key, std::string& field);
  // Only an integer literal within int64: not 12.0, 1e3 or "12".
  void Int(std::string_view key, std::int64_t& field);
  // Only a JSON string holding an RFC 3339 time (ParseRfc3339).
  void Time(std::string_view key, std::chrono::sys_seconds& field);
  // A nested object, read by `read` with a reader over it; null or missing reads nothing.
  void Object(std::string_view key, const std::function<void(JsonFields&)>& read);

  [[nodiscard]] Status Done() const;

private:
  const nlohmann::json* find(std::string_view key) const;
  void refuse(const nlohmann::json& value, std::string_view what, std::string_view key);
  void keep(Error error);

  const nlohmann::json* object_ = nullptr;
  std::string path_;
  std::optional<Error> error_;
};

// ParseJson, then `read` over the value; the first error of either.
[[nodiscard]] Status ReadJsonObject(std::string_view text,
                                    const std::function<void(JsonFields&)>& read);

// A JSON object's members as they are (nlohmann's own object type): keys exact, no case
// folding, in byte order; every number (nested ones too) held as a double.
using JsonMap = nlohmann::json::object_t;

// ParseJson into a JsonMap; null gives an empty map, another non-object an error.
[[nodiscard]] Result<JsonMap> ReadJsonMap(std::string_view text);

} // namespace lumivane
