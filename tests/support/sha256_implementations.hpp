#pragma once

#include "crypto/sha256_core.hpp"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace lumivane::test {

// Runs each test once per SHA-256 implementation; the SHA-NI run is skipped on a CPU without it.
class Sha256ImplementationTest : public ::testing::TestWithParam<sha256::Implementation> {
protected:
  void SetUp() override {
    if (!sha256::SelectImplementation(GetParam())) {
      GTEST_SKIP() << "this CPU has no SHA extensions";
    }
  }
  void TearDown() override { sha256::SelectImplementation(saved_); }

private:
  sha256::Implementation saved_ = sha256::ActiveImplementation();
};

inline const auto kSha256Implementations =
    ::testing::Values(sha256::Implementation::ShaNi, sha256::Implementation::Portable);

inline std::string
Sha256ImplementationName(const ::testing::TestParamInfo<sha256::Implementation>& info) {
  return info.param == sha256::Implementation::ShaNi ? "ShaNi" : "Portable";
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
