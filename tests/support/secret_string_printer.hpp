#pragma once

// Test traces show a SecretString as the text it holds, not as a list of characters.

#include "formats/secret_string.hpp"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace lumivane {

inline void PrintTo(const SecretString& text, std::ostream* out) {
  *out << ::testing::PrintToString(static_cast<const std::string&>(text));
}

} // namespace lumivane
