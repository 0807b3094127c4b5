#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace lumivane::cli {

// The plain printed form of a JSON value: text without quotes, true/false, numbers as float64
// in their shortest form ("3", "0.25", "1e+06", "1.5e-07"), "[a b]" for arrays,
// "map[k:v ...]" with keys in byte order for objects, and "<nil>" for null.
std::string FormatValue(const nlohmann::json& value);

// The shortest form of a float64 that reads back to it, in exponent form when the decimal
// exponent is below -4 or at least 6.
std::string FormatNumber(double value);

} // namespace lumivane::cli
