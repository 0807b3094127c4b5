#pragma once

#include "crypto/sha256_core.hpp"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace lumivane::test {

// Runs each test once per SHA-256 implementation that this architecture has; a run whose
// instructions the CPU lacks is skipped.
class Sha256ImplementationTest : public ::testing::TestWithParam<sha256::Implementation> {
protected:
  void SetUp() override {
    if (!sha256::SelectImplementation(GetParam())) {
      GTEST_SKIP() << "this CPU has no SHA-256 instructions";
    }
  }
  void TearDown() override { sha256::SelectImplementation(saved_); }

private:
  sha256::Implementation saved_ = sha256::ActiveImplementation();
};

inline const auto kSha256Implementations = ::testing::Values(
#if defined(__x86_64__) || defined(__i386__)
    sha256::Implementation::ShaNi,
#elif defined(__aarch64__)
    sha256::Implementation::ArmV8,
#endif
    sha256::Implementation::Portable);

inline std::string
Sha256ImplementationName(const ::testing::TestParamInfo<sha256::Implementation>& info) {
  switch (info.param) {
  case sha256::Implementation::ShaNi:
    return "ShaNi";
  case sha256::Implementation::ArmV8:
    return "ArmV8";
  case sha256::Implementation::Portable:
    break;
  }
  return "Portable";
}

// Deterministic pseudo-random bytes, so that a failure can be replayed.
inline std::string PseudoRandomBytes(std::mt19937& rng, std::size_t n) {
  std::string out(n, '\0');
  for (char& c : out) {
    c = static_cast<char>(rng());
  }
  return out;
}

} // namespace lumivane::test
