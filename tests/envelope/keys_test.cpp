/*
 * Checks the functions that turn a link key into identifiers and into a cipher. HkdfSha256 is
 * compared with published vectors, and Tag, which builds on it, with fixed values for each label.
 * The AesKey tests can't look at the key inside a cipher, so they seal one fixed plaintext under
 * one fixed nonce and compare results: equal output stands for an equal key. sealWithKey gives the
 * expected side from a key worked out in the test.
 */
#include "crypto/hkdf.hpp"
#include "envelope/keys.hpp"
#include "support/hex.hpp"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

using test::FromHex;
using test::ToHex;

// Both ends are included, so range(0x00, 0x0c) gives 13 bytes. The counter is an int because an
// 8-bit one could never pass 0xff and the loop up to it would not end.
std::string range(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) {
    out += static_cast<char>(i);
  }
  return out;
}

// RFC 5869 appendix A, test cases 1 to 3.
TEST(Hkdf, MatchesRfc5869) {
  struct Case {
    std::string ikm, salt, info;
    std::size_t length;
    std::string okm;
  } cases[] = {
      {std::string(22, '\x0b'), range(0x00, 0x0c), range(0xf0, 0xf9), 42,
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      {range(0x00, 0x4f), range(0x60, 0xaf), range(0xb0, 0xff), 82,
       "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c6"
       "5e590e09da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
      {std::string(22, '\x0b'), "", "", 42,
       "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.okm);
    auto okm = HkdfSha256(c.ikm, c.salt, c.info, c.length);
    ASSERT_TRUE(okm);
    EXPECT_EQ(ToHex(okm->view()), c.okm);
  }
}

TEST(Tag, IdentifiersAreDistinctPerLabelAndMatchThePattern) {
  for (std::size_t length : {kShortLinkKeyBytes, kLinkKeyBytes}) {
    SCOPED_TRACE(length);
    // The same byte at both lengths; a key of any content would do, as the test compares results
    // with each other and with the pattern.
    const std::string key(length, '\x42');
    const std::string id = DeriveID(key);
    const std::string status = Tag(key, StatusLabel);
    EXPECT_EQ(id, Tag(key, IDLabel));
    EXPECT_NE(id, status);
    // A tag is 16 bytes, which unpadded base64 writes as 22 characters, the length the pattern
    // asks for.
    EXPECT_EQ(id.size(), 22u);
    EXPECT_TRUE(MatchesIdPattern(id));
    EXPECT_TRUE(MatchesIdPattern(status));
  }
}

// The first 16 bytes of HKDF-SHA256(key, empty salt, label) in url64, computed with Python's
// hmac and hashlib: the labels are part of the link format, so a changed one must show here.
TEST(Tag, MatchesIndependentlyComputedIdentifiers) {
  struct Case {
    std::size_t zeroBytes;
    std::string_view label;
    std::string id;
  } cases[] = {
      {16, IDLabel, "-usmYKqBe_7qwGmYftQ5fQ"},
      {32, IDLabel, "wMhcJepfFLMbkxeLU01eSg"},
      {16, StatusLabel, "K_68vHrtAEUxZEStDT2bgw"},
      {32, StatusLabel, "7Dy-a1UEabWZpemTXHmhTg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label) + ", " + std::to_string(c.zeroBytes) + " zero bytes");
    EXPECT_EQ(Tag(std::string(c.zeroBytes, '\0'), c.label), c.id);
  }
  // DeriveID must stay the same as Tag with IDLabel: this is the value of the second case above.
  EXPECT_EQ(DeriveID(std::string(32, '\0')), "wMhcJepfFLMbkxeLU01eSg");
}

TEST(IdPattern, MatchesOnlyTheWholeText) {
  const std::string id = "AAAAAAAAAAAAAAAAAAAAAA";
  struct Case {
    // The pattern is 22 characters from A-Z, a-z, 0-9, "-" and "_". Length is tried in bytes and
    // in characters: 20 letters and a two-byte character make 22 bytes, 21 letters and the same
    // character make 22 characters, and neither may match.
    std::string text;
    bool match;
  } cases[] = {
      {id, true},
      {"-_09azAZ-_09azAZ-_09az", true},
      {id + "\n", false}, // "$" must not match before a final line break
      {"\n" + id, false},
      {id + "A", false},
      {id.substr(1), false},
      {"AAAAAAAAAAAAAAAAAAAAA=", false},
      {"AAAAAAAAAAAAAAAAAAAAA+", false},
      // The neighbours of each range of the alphabet, and a character of two bytes.
      {"AAAAAAAAAAAAAAAAAAAAA/", false},
      {"AAAAAAAAAAAAAAAAAAAAA:", false},
      {"AAAAAAAAAAAAAAAAAAAAA@", false},
      {"AAAAAAAAAAAAAAAAAAAAA[", false},
      {"AAAAAAAAAAAAAAAAAAAAA^", false},
      {"AAAAAAAAAAAAAAAAAAAAA`", false},
      {"AAAAAAAAAAAAAAAAAAAAA{", false},
      {"AAAAAAAAAAAAAAAAAAAAA.", false},
      {"AAAAAAAAAAAAAAAAAAAA\u00e9", false},
      {"AAAAAAAAAAAAAAAAAAAAA\u00e9", false},
      {std::string(21, 'A') + '\0', false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MatchesIdPattern(c.text), c.match);
  }
}

// Seals a fixed plaintext so that two ciphers can be compared.
std::string sealWith(const Aead& aead) {
  // The nonce is fixed so that the output depends on the key alone. That is for comparison in
  // tests: under GCM a nonce must not be used twice with the same key for different messages.
  return aead.Seal(std::string(12, '\x01'), "probe").value();
}

std::string sealWithKey(std::string_view key) {
  return sealWith(Aead::Create(SecretBytes(key)).value());
}

// The key for the cipher is the link key XORed with a PBKDF2 stretch of the passphrase. The test
// repeats that step by hand and expects the same sealed bytes. The blank at the end of the
// passphrase belongs to it and must not be trimmed.
TEST(AesKey, PassphraseIsMixedIntoTheKey) {
  const std::string key = range(0, 31);
  const std::string salt = range(16, 31);
  // PBKDF2-HMAC-SHA256("correct horse ", salt, 600000, 32), computed independently.
  const std::string stretch =
      FromHex("7f22964dcd40ce896ef1501c1f2c3e625ccc3b65a47fccdf355834162dfefed3");
  std::string mixed = key;
  for (std::size_t i = 0; i < mixed.size(); ++i) {
    mixed[i] ^= stretch[i];
  }
  // Kept to show that aesKey mixes into a copy: a caller may still need the link key, for instance
  // to derive the identifier.
  const std::string keyCopy = key;

  EXPECT_EQ(sealWith(aesKey(key, "correct horse ", salt).value()), sealWithKey(mixed));
  EXPECT_EQ(key, keyCopy) << "the caller's key must not change";

  // A short key takes the first 16 bytes of the stretch.
  std::string shortMixed = key.substr(0, 16);
  // PBKDF2 with SHA-256 produces its output in blocks of 32 bytes, so asking for 16 gives the
  // start of the same block and the one precomputed stretch serves both key lengths.
  for (std::size_t i = 0; i < shortMixed.size(); ++i) {
    shortMixed[i] ^= stretch[i];
  }
  EXPECT_EQ(sealWith(aesKey(key.substr(0, 16), "correct horse ", salt).value()),
            sealWithKey(shortMixed));
}

TEST(AesKey, EmptyPassphraseIgnoresTheSaltAndOtherInputsChangeTheCipher) {
  const std::string key(32, '\x07');
  const std::string plain = sealWithKey(key);
  EXPECT_EQ(sealWith(aesKey(key, "", "").value()), plain);
  // Without a passphrase the salt is not even checked for length; this one is not 16 bytes long.
  EXPECT_EQ(sealWith(aesKey(key, "", "any salt at all").value()), plain);

  // The baseline for the next checks. Each of them changes one input, first the passphrase by a
  // trailing blank and then the salt, and must get another cipher.
  const std::string a = sealWith(aesKey(key, "pass", "salt-one-16bytes").value());
  EXPECT_NE(a, plain);
  EXPECT_NE(a, sealWith(aesKey(key, "pass ", "salt-one-16bytes").value()));
  EXPECT_NE(a, sealWith(aesKey(key, "pass", "salt-two-16bytes").value()));
}

TEST(AesKey, RefusesKeyLengthsAesDoesNot) {
  for (std::size_t length : {0, 15, 17, 31, 33, 64}) {
    SCOPED_TRACE(length);
    auto aead = aesKey(std::string(length, 'k'), "", "");
    ASSERT_FALSE(aead);
    EXPECT_EQ(aead.error().message(), "invalid AES key size " + std::to_string(length));
  }
  // AES-192 keys pass here because aesKey accepts the sizes AES has. The narrower rule that a link
  // key is 16 or 32 bytes belongs to ParseLink, which refuses 24.
  EXPECT_TRUE(aesKey(std::string(24, 'k'), "", ""));
}

} // namespace
} // namespace lumivane
