/*
 * Checks that a plaintext is sealed into an envelope and a link fragment, and that Decrypt opens
 * it again. encryptWith takes the key and IV from the caller, which allows comparison with
 * published vectors; Encrypt draws its own, so its results are checked by size and by round trip.
 * The key is never in the envelope: tests take it from the fragment, up to the "." that comes
 * before the passphrase mark. replyOf then turns the envelope into the reply Decrypt reads. The
 * DecryptFailure tests share two secrets sealed once for the suite.
 */
#include "envelope/envelope.hpp"
#include "envelope/keys.hpp"
#include "formats/base64.hpp"
#include "support/hex.hpp"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

using test::FromHex;

// The GCM paper's test cases 3 (AES-128) and 15 (AES-256), as in NIST's GCM validation.
TEST(EncryptWith, MatchesPublishedGcmVectors) {
  const std::string iv = FromHex("cafebabefacedbaddecaf888");
  const std::string plain =
      FromHex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf"
              "0e2449a6b525b16aedf5aa0de657ba637b391aafd255");
  struct Case {
    // The expected bytes are the ciphertext followed by the 16-byte GCM tag: 64 bytes of plaintext
    // give 80 sealed bytes.
    std::string key, sealed;
  } cases[] = {
      {"feffe9928665731c6d6a8f9467308308",
       "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac"
       "84aa051ba30b396a0aac973d58e091473f59854d5c2af327cd64a62cf35abd2ba6fab4"},
      {"feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
       "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056"
       "828838c5f61e6393ba7a0abcc9f662898015adb094dac5d93471bdec1a502270e3cc6c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string key = FromHex(c.key);
    // With no passphrase the given key must reach the cipher unchanged, or the result could not
    // match the vectors.
    auto sealed = encryptWith(plain, "", key, iv, "");
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->envelope.Ciphertext, EncodeStd64(FromHex(c.sealed)));
    EXPECT_EQ(sealed->envelope.IV, "yv66vvrO263eyviI");
    EXPECT_EQ(sealed->envelope.ID, DeriveID(key));
    EXPECT_EQ(sealed->envelope.Salt, "");
    // The fragment carries the link key in the URL-safe alphabet, while the envelope's fields use
    // standard base64.
    EXPECT_EQ(sealed->fragment, EncodeUrl64(key));
  }
}

// The fields are set by position: ciphertext, IV, salt. The envelope's ID is left out, since
// opening depends on the key and not on the ID.
ReadResponse replyOf(const Envelope& e) {
  return {e.Ciphertext, e.IV, e.Salt, 0};
}

TEST(Encrypt, RoundTripsWithAndWithoutPassphrase) {
  struct Case {
    std::size_t keyLength;
    std::string passphrase;
    // Unpadded base64 needs 43 characters for 32 bytes and 22 for 16. The mark ".p" adds two,
    // giving 45 and 24.
    std::size_t fragmentLength;
  } cases[] = {
      {32, "", 43},
      {16, "", 22},
      {32, "hunter2 ", 45},
      {16, "hunter2 ", 24},
  };
  // The length is passed because the text contains a zero byte, at which a plain literal would
  // end. It counts 8 + 1 + 8 + 1 + 5 + 1 = 24 bytes.
  const std::string plain("line one\nline two\0bytes\xff", 24);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyLength);
    SCOPED_TRACE(c.passphrase);
    auto sealed = Encrypt(plain, c.passphrase, c.keyLength);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->fragment.size(), c.fragmentLength);
    EXPECT_EQ(sealed->envelope.IV.size(), 16u);
    EXPECT_EQ(sealed->envelope.Salt.size(), c.passphrase.empty() ? 0u : 24u);
    EXPECT_EQ(sealed->fragment.ends_with(".p"), !c.passphrase.empty());

    // Without a mark, find returns npos and substr then yields the whole fragment, so one line
    // serves both forms.
    const std::string keyText = sealed->fragment.substr(0, sealed->fragment.find('.'));
    const Bytes key = DecodeUrl64(keyText).value();
    ASSERT_EQ(key.size(), c.keyLength);
    EXPECT_EQ(sealed->envelope.ID, DeriveID(key));
    EXPECT_EQ(Decrypt(replyOf(sealed->envelope), c.passphrase, key).value(), plain);
  }
}

TEST(Encrypt, EmptyPlaintextSealsToTheTagAlone) {
  auto sealed = Encrypt("", "", 32);
  ASSERT_TRUE(sealed);
  // GCM adds its 16-byte tag even to nothing, and 16 bytes are 24 characters of padded base64.
  EXPECT_EQ(sealed->envelope.Ciphertext.size(), 24u);
  const Bytes key = DecodeUrl64(sealed->fragment).value();
  EXPECT_EQ(Decrypt(replyOf(sealed->envelope), "", key).value(), "");
}

TEST(Encrypt, DrawsFreshKeysEveryTime) {
  auto a = Encrypt("same", "", 32).value();
  auto b = Encrypt("same", "", 32).value();
  EXPECT_NE(a.fragment, b.fragment);
  EXPECT_NE(a.envelope.IV, b.envelope.IV);
}

// Holds one secret without a passphrase and one with, each sealed a single time before the first
// test. Tests must only read them, since a change would carry over into the next test.
class DecryptFailure : public testing::Test {
protected:
  static void SetUpTestSuite() {
    sealedPlain = new Sealed(Encrypt("secret", "", 32).value());
    sealedWithPassphrase = new Sealed(Encrypt("secret", "right", 32).value());
  }
  static void TearDownTestSuite() {
    delete sealedPlain;
    delete sealedWithPassphrase;
  }
  static Bytes keyOf(const Sealed& s) {
    return DecodeUrl64(s.fragment.substr(0, s.fragment.find('.'))).value();
  }
  static Sealed* sealedPlain;
  static Sealed* sealedWithPassphrase;
};
Sealed* DecryptFailure::sealedPlain = nullptr;
Sealed* DecryptFailure::sealedWithPassphrase = nullptr;

// Bad input, a wrong key and a failed tag check must give the same kind and the same message, so a
// caller can't tell from the error which of them happened.
TEST_F(DecryptFailure, EveryWayNotToOpenIsErrDecrypt) {
  const Envelope& plain = sealedPlain->envelope;
  const Envelope& guarded = sealedWithPassphrase->envelope;
  const Bytes plainKey = keyOf(*sealedPlain);
  const Bytes guardedKey = keyOf(*sealedWithPassphrase);
  // Has the right length for AES-256, so this case fails at the tag and not at a check of the key
  // size.
  const Bytes otherKey(32, 'x');
  // Flipping a bit always alters the byte; writing a fixed one left it as it was 1 time in 256.
  std::string tampered(DecodeStd64(plain.Ciphertext).value());
  tampered[0] = static_cast<char>(tampered[0] ^ 0x01);
  const std::string tamperedCiphertext = EncodeStd64(tampered);

  struct Case {
    const char* why;
    ReadResponse reply;
    std::string passphrase;
    Bytes key;
  } cases[] = {
      {"wrong passphrase", replyOf(guarded), "wrong", guardedKey},
      {"missing passphrase", replyOf(guarded), "", guardedKey},
      {"wrong key", replyOf(plain), "", otherKey},
      {"short key for a long-key secret", replyOf(plain), "", plainKey.substr(0, 16)},
      {"altered ciphertext", {tamperedCiphertext, plain.IV, "", 0}, "", plainKey},
      {"salt dropped from a guarded secret",
       {guarded.Ciphertext, guarded.IV, "", 0},
       "right",
       guardedKey},
      {"IV of 11 bytes",
       {plain.Ciphertext, EncodeStd64(std::string(11, 'i')), "", 0},
       "",
       plainKey},
      {"IV of 13 bytes",
       {plain.Ciphertext, EncodeStd64(std::string(13, 'i')), "", 0},
       "",
       plainKey},
      {"IV in the URL-safe alphabet", {plain.Ciphertext, "yv66vvrO263eyv-_", "", 0}, "", plainKey},
      {"IV cut short", {plain.Ciphertext, "yv66vvrO263eyvi", "", 0}, "", plainKey},
      {"ciphertext shorter than the tag",
       {EncodeStd64(std::string(15, 'c')), plain.IV, "", 0},
       "",
       plainKey},
      {"ciphertext not std64", {"%%%%", plain.IV, "", 0}, "", plainKey},
      {"undecodable salt without passphrase", {plain.Ciphertext, plain.IV, "*", 0}, "", plainKey},
      {"undecodable salt with passphrase",
       {guarded.Ciphertext, guarded.IV, "c2FsdA", 0},
       "right",
       guardedKey},
  };
  // Each case alters one part of a reply that would otherwise open. An undecodable salt fails even
  // where no passphrase is given, so the salt is decoded in either case. "c2FsdA" lacks the
  // padding that standard base64 requires.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto got = Decrypt(c.reply, c.passphrase, c.key);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().Is(ErrorKind::Decrypt));
    EXPECT_EQ(got.error().message(), "could not decrypt: wrong link or passphrase");
  }
}

TEST_F(DecryptFailure, ReplyWithoutSaltIgnoresTheSuppliedPassphrase) {
  // The salt in the reply decides whether a passphrase counts. With none, the link key is used
  // alone, which is also why dropping the salt from a guarded secret makes it fail even with the
  // right passphrase.
  EXPECT_EQ(Decrypt(replyOf(sealedPlain->envelope), "unneeded", keyOf(*sealedPlain)).value(),
            "secret");
}

} // namespace
} // namespace lumivane
