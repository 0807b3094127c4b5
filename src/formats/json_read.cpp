#include "formats/json_read.hpp"

#include "formats/rfc3339.hpp"

#include <limits>
#include <vector>

namespace lumivane {
namespace {

using nlohmann::json;

constexpr char kByteOrderMarkStart = '\xef';

// The JSON kind of a value as messages name it; numbers with their value.
std::string describe(const json& value) {
  if (value.is_number()) {
    return "number " + value.dump();
  }
  if (value.is_boolean()) {
    return "boolean";
  }
  return value.type_name(); // "string", "array", "object"
}

// An integer literal as the double it denotes. nlohmann reads "-0" as the integer 0; only a
// literal with a minus sign becomes a signed integer, so a signed zero was "-0".
double asDouble(const json& integer) {
  if (!integer.is_number_unsigned() && integer.get<std::int64_t>() == 0) {
    return -0.0;
  }
  return integer.get<double>();
}

// Turns every integer in `value`, nested ones too, into the double it denotes. The walk keeps
// its own stack, as a reply may nest as deep as its size allows. (nlohmann's parser callback
// could do this while parsing, but rescans the parent of every closed object: quadratic time
// over a reply of many small objects.)
void integersToDoubles(json& value) {
  std::vector<json*> pending = {&value};
  while (!pending.empty()) {
    json& next = *pending.back();
    pending.pop_back();
    if (next.is_number_integer()) {
      next = asDouble(next);
    } else if (next.is_structured()) {
      for (json& item : next) {
        pending.push_back(&item);
      }
    }
  }
}

} // namespace

bool EqualFoldKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

Status RefuseTextAfterZeroByte(std::string_view text) {
  if (const auto zero = text.find('\0'); zero != std::string_view::npos) {
    return Fail("json: unexpected text after the JSON value at offset " + std::to_string(zero));
  }
  return {};
}

Result<json> ParseJson(std::string_view text) {
  // nlohmann skips a leading UTF-8 byte order mark, which is not JSON white space; no JSON
  // value can start with its first byte.
  if (text.starts_with(kByteOrderMarkStart)) {
    return Fail("json: syntax error at offset 0");
  }
  try {
    json value = json::parse(text.begin(), text.end());
    if (auto whole = RefuseTextAfterZeroByte(text); !whole) {
      return std::unexpected(whole.error());
    }
    return value;
  } catch (const json::parse_error& e) {
    if (e.byte > text.size()) {
      return Fail("json: unexpected end of input");
    }
    const std::size_t offset = e.byte == 0 ? 0 : e.byte - 1; // nlohmann counts from 1
    const std::string at = " at offset " + std::to_string(offset);
    // A complete value before the offending byte means the value itself was fine.
    if (json::accept(text.substr(0, offset))) {
      return Fail("json: unexpected text after the JSON value" + at);
    }
    return Fail("json: syntax error" + at);
  } catch (const json::exception&) {
    // The only other failure of parsing: a number beyond the range of a double.
    return Fail("json: number out of range");
  }
}

JsonFields::JsonFields(const json& value, std::string path) : path_(std::move(path)) {
  if (value.is_object()) {
    object_ = &value;
  } else if (!value.is_null()) {
    keep(Error("json: cannot read " + describe(value) + " into object" +
               (path_.empty() ? "" : " field " + path_.substr(0, path_.size() - 1))));
  }
}

const json* JsonFields::find(std::string_view key) const {
  if (object_ == nullptr) {
    return nullptr;
  }
  if (const auto exact = object_->find(key); exact != object_->end()) {
    return &*exact;
  }
  for (const auto& [name, value] : object_->items()) {
    if (EqualFoldKey(name, key)) {
      return &value;
    }
  }
  return nullptr;
}

void JsonFields::keep(Error error) {
  if (!error_) {
    error_ = std::move(error);
  }
}

void JsonFields::refuse(const json& value, std::string_view what, std::string_view key) {
  keep(Error("json: cannot read " + describe(value) + " into " + std::string(what) + " field " +
             path_ + std::string(key)));
}

void JsonFields::Text(std::string_view key, std::string& field) {
  const json* value = find(key);
  if (value == nullptr || value->is_null()) {
    return;
  }
  if (!value->is_string()) {
    refuse(*value, "text", key);
    return;
  }
  field = value->get_ref<const std::string&>();
}

void JsonFields::Int(std::string_view key, std::int64_t& field) {
  const json* value = find(key);
  if (value == nullptr || value->is_null()) {
    return;
  }
  // nlohmann keeps integer literals as integers (unsigned when not negative) and everything
  // with a fraction, an exponent or beyond uint64 as a double.
  if (value->is_number_integer() &&
      (!value->is_number_unsigned() ||
       value->get<std::uint64_t>() <= std::numeric_limits<std::int64_t>::max())) {
    field = value->get<std::int64_t>();
    return;
  }
  refuse(*value, "integer", key);
}

void JsonFields::Time(std::string_view key, std::chrono::sys_seconds& field) {
  const json* value = find(key);
  if (value == nullptr || value->is_null()) {
    return;
  }
  if (!value->is_string()) {
    refuse(*value, "time", key);
    return;
  }
  auto time = ParseRfc3339(value->get_ref<const std::string&>());
  if (!time) {
    keep(Error::Wrap("json: time field " + path_ + std::string(key) + ": ", time.error()));
    return;
  }
  field = *time;
}

void JsonFields::Object(std::string_view key, const std::function<void(JsonFields&)>& read) {
  const json* value = find(key);
  if (value == nullptr || value->is_null()) {
    return;
  }
  JsonFields nested(*value, path_ + std::string(key) + ".");
  read(nested);
  if (auto done = nested.Done(); !done) {
    keep(done.error());
  }
}

Status JsonFields::Done() const {
  if (error_) {
    return std::unexpected(*error_);
  }
  return {};
}

Status ReadJsonObject(std::string_view text, const std::function<void(JsonFields&)>& read) {
  auto value = ParseJson(text);
  if (!value) {
    return std::unexpected(value.error());
  }
  JsonFields fields(*value);
  read(fields);
  return fields.Done();
}

Result<JsonMap> ReadJsonMap(std::string_view text) {
  auto value = ParseJson(text);
  if (!value) {
    return std::unexpected(value.error());
  }
  integersToDoubles(*value);
  if (value->is_null()) {
    return JsonMap{};
  }
  if (!value->is_object()) {
    return Fail("json: cannot read " + describe(*value) + " into map");
  }
  return std::move(value->get_ref<json::object_t&>());
}

} // namespace lumivane
