#include "crypto/sha256_hasher.hpp"
#include "support/hex.hpp"
#include "support/sha256_implementations.hpp"

#include <gtest/gtest.h>
#include <openssl/sha.h>

namespace lumivane {
namespace {

using test::PseudoRandomBytes;
using test::ToHex;

std::string digestOf(sha256::Hasher& hasher) {
  std::uint8_t out[sha256::kDigestBytes];
  sha256::WriteDigest(hasher.Finish(), out);
  return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

std::string opensslDigest(std::string_view data) {
  unsigned char out[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out);
  return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

class Sha256Test : public test::Sha256ImplementationTest {};

// Where the CPU has SHA-256 instructions, the program uses them unless told otherwise.
TEST(Sha256Default, IsTheCpusInstructionsWhereItHasThem) {
  sha256::Implementation expected = sha256::Implementation::Portable;
  for (const auto fast : {sha256::Implementation::ShaNi, sha256::Implementation::ArmV8}) {
    if (sha256::Supported(fast)) {
      expected = fast;
    }
  }
  EXPECT_EQ(sha256::ActiveImplementation(), expected);
  EXPECT_TRUE(sha256::Supported(sha256::Implementation::Portable));
}

// Every length from 0 to 200 crosses the padding cases (one or two final blocks) and the
// buffering of a split update at every offset.
TEST_P(Sha256Test, MatchesOpenSslForEveryLengthUpTo200) {
  std::mt19937 rng(5);
  for (std::size_t length = 0; length <= 200; ++length) {
    SCOPED_TRACE(length);
    const std::string data = PseudoRandomBytes(rng, length);
    sha256::Hasher whole;
    whole.Update(data);
    EXPECT_EQ(ToHex(digestOf(whole)), ToHex(opensslDigest(data)));

    const std::size_t cut = rng() % (length + 1);
    sha256::Hasher split;
    split.Update(std::string_view(data).substr(0, cut));
    split.Update(std::string_view(data).substr(cut));
    EXPECT_EQ(ToHex(digestOf(split)), ToHex(opensslDigest(data)));
  }
}

// FIPS 180-2 appendix B.1 to B.3.
TEST_P(Sha256Test, MatchesFips180Vectors) {
  struct Case {
    std::string message;
    std::string digest;
  } cases[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.substr(0, 8));
    sha256::Hasher hasher;
    hasher.Update(c.message);
    EXPECT_EQ(ToHex(digestOf(hasher)), c.digest);
  }
}

// The two lanes must not leak into each other: different states, different blocks.
TEST_P(Sha256Test, TwoLanesMatchTwoSingleChains) {
  std::mt19937 rng(7);
  constexpr std::size_t kBlocks = 3;
  const std::string aData = PseudoRandomBytes(rng, kBlocks * sha256::kBlockBytes);
  const std::string bData = PseudoRandomBytes(rng, kBlocks * sha256::kBlockBytes);
  const auto* aBytes = reinterpret_cast<const std::uint8_t*>(aData.data());
  const auto* bBytes = reinterpret_cast<const std::uint8_t*>(bData.data());
  sha256::State a = sha256::kInitialState;
  sha256::State b = {1, 2, 3, 4, 5, 6, 7, 8};
  sha256::State aAlone = a;
  sha256::State bAlone = b;
  sha256::Compress2(a, aBytes, b, bBytes, kBlocks);
  sha256::Compress(aAlone, aBytes, kBlocks);
  sha256::Compress(bAlone, bBytes, kBlocks);
  EXPECT_EQ(a, aAlone);
  EXPECT_EQ(b, bAlone);
}

// The search step against full compressions, for every number of rounds run ahead (the
// first block's leading words then fixed), every byte after them and one or two blocks.
TEST_P(Sha256Test, FirstWordsOverDigitMatchFullCompressions) {
  std::mt19937 rng(11);
  std::string data = PseudoRandomBytes(rng, 2 * sha256::kBlockBytes);
  const sha256::State start = {9, 8, 7, 6, 5, 4, 3, 2};
  for (std::size_t quads = 0; quads <= 3; ++quads) {
    for (std::size_t at = quads * 16; at < sha256::kBlockBytes; ++at) {
      for (std::size_t blocks : {1, 2}) {
        SCOPED_TRACE(testing::Message() << quads << " quads, byte " << at << ", " << blocks);
        data[at] = static_cast<char>(rng() % 247); // so that adding 9 does not wrap
        const auto* bytes = reinterpret_cast<std::uint8_t*>(data.data());
        const sha256::FixedRounds fixed = sha256::RunFixedRounds(start, bytes, quads);
        const sha256::TenWords words = sha256::FirstWordsOverDigit(fixed, bytes, blocks, at);
        std::string candidate = data;
        for (std::size_t d = 0; d < words.size(); ++d) {
          candidate[at] = static_cast<char>(data[at] + d);
          sha256::State full = start;
          sha256::Compress(full, reinterpret_cast<const std::uint8_t*>(candidate.data()), blocks);
          EXPECT_EQ(words[d], full[0]) << "candidate " << d;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Implementations, Sha256Test, test::kSha256Implementations,
                         test::Sha256ImplementationName);

} // namespace
} // namespace lumivane
