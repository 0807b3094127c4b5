#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace lumivane {

// A member value of a request: text or a JSON integer.
using JsonScalar = std::variant<std::string, std::int64_t>;

// A request body. The map keeps the keys in ascending byte order, the order they are written.
using JsonRequest = std::map<std::string, JsonScalar, std::less<>>;

struct JsonTextMember {
  std::string_view key;
  std::string_view value;
};

// Compact JSON, strings escaped as AppendJsonString does.
std::string WriteJsonRequest(const JsonRequest& body);

// Appends a compact JSON object of text members in the order given (a record's field order).
void AppendJsonRecord(std::string& out, std::initializer_list<JsonTextMember> members);

// Appends `text` as a JSON string: `"` and `\` escaped; \n, \r and \t, other control bytes
// as \u00XX; "<", ">" and "&" as \u003c, \u003e and \u0026 (safe to embed in HTML); U+2028
// and U+2029 as escapes; every byte of invalid UTF-8 as \ufffd. Other text is copied.
void AppendJsonString(std::string& out, std::string_view text);

} // namespace lumivane
