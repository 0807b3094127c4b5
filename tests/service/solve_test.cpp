#include "service/solve.hpp"
#include "support/sha256_implementations.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <vector>

namespace lumivane {
namespace {

using namespace std::chrono_literals;

int leadingZeroBits(const std::string& text) {
  unsigned char hash[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), hash);
  int zeros = 0;
  for (unsigned char byte : hash) {
    for (int bit = 7; bit >= 0; --bit) {
      if ((byte >> bit & 1) != 0) {
        return zeros;
      }
      ++zeros;
    }
  }
  return zeros;
}

// The plain search, one counter at a time over OpenSSL's SHA-256.
std::string referenceAnswer(const std::string& challenge, int bits) {
  for (std::uint64_t counter = 0;; ++counter) {
    std::string candidate = challenge + "." + std::to_string(counter);
    if (leadingZeroBits(candidate) >= bits) {
      return candidate;
    }
  }
}

class SolveTest : public test::Sha256ImplementationTest {};

TEST_P(SolveTest, NoBitsAreMetByCounterZero) {
  const auto far = Deadline::After(1h);
  EXPECT_EQ(Solve("abc", 0, far), "abc.0");
  EXPECT_EQ(Solve("abc", -3, far), "abc.0");
  EXPECT_EQ(Solve("", 0, far), ".0");
}

// Challenges of 54 to 70 bytes put the counter's digits before, across and after a block
// boundary, and the tail in one or two blocks; those of 15 to 48 bytes begin the last block
// with one, two or three quads of whole words that the search runs once. The bit counts
// reach counters of up to five digits, so the digit count changes during the search.
TEST_P(SolveTest, FindsTheFirstCounterLikeAPlainSearch) {
  std::mt19937 rng(3);
  const auto far = Deadline::After(1h);
  std::vector<std::size_t> lengths = {14, 15, 16, 31, 32, 33, 47, 48};
  for (std::size_t length = 54; length <= 70; ++length) {
    lengths.push_back(length);
  }
  for (std::size_t length : lengths) {
    std::string challenge = test::PseudoRandomBytes(rng, length);
    for (int bits : {1, 8, 11}) {
      SCOPED_TRACE(testing::Message() << "length " << length << " bits " << bits);
      EXPECT_EQ(Solve(challenge, bits, far), referenceAnswer(challenge, bits));
    }
  }
  for (const char* challenge : {"", "x", "service challenge 3f9a"}) {
    for (int bits : {2, 8, 13}) {
      SCOPED_TRACE(testing::Message() << challenge << " bits " << bits);
      EXPECT_EQ(Solve(challenge, bits, far), referenceAnswer(challenge, bits));
    }
  }
}

TEST_P(SolveTest, StopsAtTheDeadline) {
  EXPECT_EQ(Solve("abc", 8, Deadline::After(-1s)), std::nullopt);
  // 257 bits can never be met: only the deadline ends this search.
  EXPECT_EQ(Solve("abc", 257, Deadline::After(50ms)), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Implementations, SolveTest, test::kSha256Implementations,
                         test::Sha256ImplementationName);

} // namespace
} // namespace lumivane
