/*
 * Checks Pbkdf2HmacSha256 in two ways: against fixed published keys, and against OpenSSL's own
 * derivation on generated passwords and salts. Both tests are parameterized, so they run once for
 * each entry of the SHA-256 implementation list given at the end. Results are compared as hex
 * text, which keeps a mismatch readable.
 */
#include "crypto/pbkdf2.hpp"
#include "support/hex.hpp"
#include "support/sha256_implementations.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace lumivane {
namespace {

using test::PseudoRandomBytes;
using test::ToHex;

// The buffer gets its full size first, since OpenSSL writes exactly that many bytes into it. A
// failed call is recorded by the non-fatal check, and the buffer is still returned, so the
// caller's comparison runs as well.
std::string opensslPbkdf2(std::string_view password, std::string_view salt, int iterations,
                          std::size_t length) {
  std::string out(length, '\0');
  EXPECT_EQ(PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                              reinterpret_cast<const unsigned char*>(salt.data()),
                              static_cast<int>(salt.size()), iterations, EVP_sha256(),
                              static_cast<int>(length),
                              reinterpret_cast<unsigned char*>(out.data())),
            1);
  return out;
}

class Pbkdf2Test : public test::Sha256ImplementationTest {};

// RFC 7914 section 11, and the PBKDF2-HMAC-SHA256 vectors that follow RFC 6070's inputs.
TEST_P(Pbkdf2Test, MatchesPublishedVectors) {
  struct Case {
    // Strings with a length of their own, as the last case holds zero bytes: without the explicit
    // 9, "pass\0word" would end after "pass".
    std::string password, salt;
    std::uint32_t iterations;
    std::string key;
  } cases[] = {
      {"passwd", "salt", 1,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
       "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
      {"Password", "NaCl", 80000,
       "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
       "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
      {"password", "salt", 1, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
      {"password", "salt", 2, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
      {"password", "salt", 4096,
       "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
       "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096,
       "89b69d0516f829893c696226650a8687"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // The expected key also sets the length asked for, two hex digits to a byte: 128 digits
    // request 64 bytes, 80 digits request 40.
    EXPECT_EQ(ToHex(Pbkdf2HmacSha256(c.password, c.salt, c.iterations, c.key.size() / 2).view()),
              c.key);
  }
}

// Passwords of 0 to 200 bytes cross the hashing of keys longer than a block; salts of 200 to 0
// bytes move the first iteration's block count; the lengths give one block, a cut block, an
// interleaved pair, and a pair plus a cut third block.
TEST_P(Pbkdf2Test, MatchesOpenSslOnRandomInputs) {
  // A fixed seed starts the generator from the same state on each run, so a failing length can be
  // reproduced.
  std::mt19937 rng(11);
  for (std::size_t length = 0; length <= 200; ++length) {
    const std::string password = PseudoRandomBytes(rng, length);
    const std::string salt = PseudoRandomBytes(rng, 200 - length);
    // Cycles through 1 to 4 iterations: length 3 gives 4, length 4 gives 1 again.
    const int iterations = 1 + static_cast<int>(length % 4);
    for (std::size_t keyLength : {16, 32, 64, 20, 80}) {
      SCOPED_TRACE(testing::Message() << "password " << length << " key " << keyLength);
      EXPECT_EQ(ToHex(Pbkdf2HmacSha256(password, salt, iterations, keyLength).view()),
                ToHex(opensslPbkdf2(password, salt, iterations, keyLength)));
    }
  }
}

// Without this the TEST_P bodies above would have no parameter to run with.
INSTANTIATE_TEST_SUITE_P(Implementations, Pbkdf2Test, test::kSha256Implementations,
                         test::Sha256ImplementationName);

} // namespace
} // namespace lumivane
