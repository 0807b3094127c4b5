/*
 * Turns a JSON tree into one line of text. FormatValue walks the tree and leaves each leaf to
 * scalar, which sends numbers through FormatNumber, so integers take the same double route and
 * 1000000 prints as 1e+06. FormatNumber takes the shortest digits from std::to_chars and only
 * moves the decimal point.
 */
#include "cli/value_format.hpp"

#include <charconv>
#include <cstdlib>
#include <vector>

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
    // The exponent counts the leading zeros: 2.5e-04 has digits "25" and gets three, giving
    // 0.00025.
    out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else {
    // Digits before the point: 1.5e+03 needs 4 and pads "15" to 1500, while 1.2345e+02 needs 3 and
    // splits into 123.45.
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) {
      out += digits + std::string(whole - digits.size(), '0');
    } else {
      out += digits.substr(0, whole) + "." + digits.substr(whole);
    }
  }
  return out;
}

namespace {

using nlohmann::json;

std::string scalar(const json& value) {
  switch (value.type()) {
  case json::value_t::boolean:
    return value.get<bool>() ? "true" : "false";
  case json::value_t::number_integer:
  case json::value_t::number_unsigned:
  case json::value_t::number_float:
    return FormatNumber(value.get<double>());
  case json::value_t::string:
    return value.get_ref<const std::string&>();
  default:
    return "<nil>";
  }
}

} // namespace

std::string FormatValue(const json& value) {
  // A reply may nest values as deep as its size allows: the walk keeps its own stack, not the
  // call stack, and writes every byte of the result once.
  struct Level {
    const json* container;
    json::const_iterator next;
  };
  // The containers still open, innermost last. They point into `value`, which must stay unchanged
  // during the walk. For {"a":[1,true]} the object and then the array are pushed, and the result
  // is map[a:[1 true]].
  std::vector<Level> levels;
  std::string out;
  const auto open = [&](const json& v) {
    if (v.is_array()) {
      out += "[";
    } else if (v.is_object()) {
      out += "map[";
    } else {
      out += scalar(v);
      return;
    }
    levels.push_back({&v, v.cbegin()});
  };
  open(value);
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.container->cend()) {
      out += "]";
      levels.pop_back();
      continue;
    }
    if (level.next != level.container->cbegin()) {
      out += " ";
    }
    // Advanced before open is called, since a push there may reallocate the stack and leave
    // `level` dangling.
    const json::const_iterator item = level.next++;
    if (level.container->is_object()) {
      out += item.key();
      out += ":";
    }
    open(*item); // may move `level`
  }
  return out;
}

} // namespace lumivane::cli
