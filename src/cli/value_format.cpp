#include "cli/value_format.hpp"

#include <charconv>
#include <cstdlib>

namespace lumivane::cli {

std::string FormatNumber(double value) {
  char buf[64];
  const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific).ptr;
  const std::string scientific(buf, end); // "-1.25e+06": shortest digits, two-digit exponent
  const auto e = scientific.find('e');
  const int exponent = std::atoi(scientific.c_str() + e + 1);
  if (exponent < -4 || exponent >= 6) {
    return scientific;
  }
  const bool negative = scientific[0] == '-';
  std::string digits;
  for (std::size_t i = negative ? 1 : 0; i < e; ++i) {
    if (scientific[i] != '.') {
      digits += scientific[i];
    }
  }
  std::string out = negative ? "-" : "";
  if (exponent < 0) {
    out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else {
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) {
      out += digits + std::string(whole - digits.size(), '0');
    } else {
      out += digits.substr(0, whole) + "." + digits.substr(whole);
    }
  }
  return out;
}

std::string FormatValue(const nlohmann::json& value) {
  switch (value.type()) {
  case nlohmann::json::value_t::null:
  case nlohmann::json::value_t::discarded:
    return "<nil>";
  case nlohmann::json::value_t::boolean:
    return value.get<bool>() ? "true" : "false";
  case nlohmann::json::value_t::number_integer:
  case nlohmann::json::value_t::number_unsigned:
  case nlohmann::json::value_t::number_float:
    return FormatNumber(value.get<double>());
  case nlohmann::json::value_t::string:
    return value.get_ref<const std::string&>();
  case nlohmann::json::value_t::array: {
    std::string out = "[";
    for (std::size_t i = 0; i < value.size(); ++i) {
      out += (i == 0 ? "" : " ") + FormatValue(value[i]);
    }
    return out + "]";
  }
  case nlohmann::json::value_t::object: {
    std::string out = "map[";
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      out += (first ? "" : " ") + key + ":" + FormatValue(member);
      first = false;
    }
    return out + "]";
  }
  case nlohmann::json::value_t::binary:
    break;
  }
  return "<nil>";
}

} // namespace lumivane::cli
