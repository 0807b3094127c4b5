/*
 * Checks how links are read and written. ParseLink splits a link into the base, the identifier,
 * the decoded key and a flag for the passphrase. It takes the identifier from the fragment if
 * there is one, otherwise from the path after "/s/", and otherwise derives it from the key. Tables
 * cover accepted forms and the four error messages, and a loop over random texts checks that
 * nothing else comes out. The last test feeds written links back in; status links are read with
 * ParseUrl instead.
 */
#include "envelope/keys.hpp"
#include "envelope/link.hpp"
#include "formats/base64.hpp"
#include "formats/url.hpp"

#include <array>
#include <gtest/gtest.h>
#include <random>

namespace lumivane {
namespace {

// Gives n consecutive byte values, so bytesFrom(100, 16) holds 100 to 115. A key made this way has
// no repeated byte, which makes a shifted or shortened result show up in a comparison.
std::string bytesFrom(int first, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += static_cast<char>(first + static_cast<int>(i));
  }
  return out;
}

// The constants below are set in the order they are written, so each key has to come before its
// encoded form.
const std::string key32 = bytesFrom(0, 32);
const std::string key16 = bytesFrom(100, 16);
const std::string k32 = EncodeUrl64(key32); // 43 characters
// A 16-byte key encodes to the same length and alphabet as an identifier. The text alone can't
// tell them apart, so ParseLink has to go by the position of the parts.
const std::string k16 = EncodeUrl64(key16); // 22 characters
// Ends in "-" and "_", the two characters of the URL-safe alphabet that are neither letters nor
// digits. It begins with "A", which the case with "%41" relies on: once decoded, the path holds
// this identifier again.
const std::string id = "AbCdEfGhIjKlMnOpQrSt-_";
const std::string id2 = "0123456789abcdefghijkl";

TEST(ParseLink, ReadsEveryAcceptedForm) {
  struct Case {
    std::string link;
    // The key is compared as raw bytes, not as the text in the link. The base is scheme, host and
    // port, with the scheme in lower case and the host's letters left as they were.
    std::string base, id, key;
    bool passphrase;
  } cases[] = {
      {"https://lumivane.app/s#" + k32, "https://lumivane.app", DeriveID(key32), key32, false},
      {"https://lumivane.app/s#" + k16 + ".p", "https://lumivane.app", DeriveID(key16), key16,
       true},
      // Blanks and line breaks, as pasted from a terminal, and Unicode white space.
      {" \t https://h/s#" + k32 + "\r\n", "https://h", DeriveID(key32), key32, false},
      {"\xc2\xa0\xe3\x80\x80https://h/s#" + k32 + "\xe2\x80\xa8", "https://h", DeriveID(key32),
       key32, false},
      // The identifier in the fragment; the path does not matter then.
      {"https://h/s#" + id + "." + k32, "https://h", id, key32, false},
      {"https://h/any/path#" + id + "." + k16 + ".p", "https://h", id, key16, true},
      {"https://h/s/" + id2 + "#" + id + "." + k32, "https://h", id, key32, false},
      // The identifier in the path, used instead of deriving one.
      {"https://h/s/" + id + "#" + k32, "https://h", id, key32, false},
      {"https://h/s/%41" + id.substr(1) + "#" + k32 + ".p", "https://h", "A" + id.substr(1), key32,
       true},
      {"https://h/s/#" + k32, "https://h", DeriveID(key32), key32, false}, // nothing after "/s/"
      // A percent-escaped full stop separates parts like a plain one.
      {"https://h/s#" + id + "%2E" + k32 + "%2ep", "https://h", id, key32, true},
      // Two parts ending in "p" are a key and the mark, whatever the first part looks like.
      {"https://h/s#" + k16 + ".p", "https://h", DeriveID(key16), key16, true},
      // Port kept; path prefix, user information and query dropped; scheme folded.
      {"https://h:8443/prefix/s#" + k32, "https://h:8443", DeriveID(key32), key32, false},
      {"HTTP://user@Host.Example?x=1#" + k32, "http://Host.Example", DeriveID(key32), key32, false},
      {"http://[::1]:9/s#" + k32, "http://[::1]:9", DeriveID(key32), key32, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    auto link = ParseLink(c.link);
    // Prints the message of an unexpected error and stops here, as the lines below read the link.
    ASSERT_TRUE(link) << link.error().message();
    EXPECT_EQ(link->Base, c.base);
    EXPECT_EQ(link->ID, c.id);
    EXPECT_EQ(link->Key.view(), c.key);
    EXPECT_EQ(link->NeedsPassphrase, c.passphrase);
  }
}

// The text is not a URL with a scheme and a host, or some part of it is malformed. This includes
// bad escapes in the fragment, so such a link is refused before its key is looked at.
const std::string kNotALink = "not a link";
// The parts between full stops do not form an accepted shape. Accepted are a key, or an identifier
// and a key, each with or without a final "p". In "a.b.c" the third part is not "p"; in a key with
// a trailing full stop the first part is no identifier.
const std::string kKeyMissing = "link is incomplete: the key after # is missing";
// The shape is right but the part in the key's place does not decode to 16 or 32 bytes. A missing
// fragment counts as one empty part and ends here too, as does a lone "p".
const std::string kBadKey = "link is incomplete: bad key after #";
// Concerns the path alone: after "/s/" comes something other than exactly one identifier. A faulty
// identifier in the fragment gives the message about the missing key instead.
const std::string kBadId = "bad id in link";

TEST(ParseLink, GivesExactlyFourErrors) {
  struct Case {
    std::string link, message;
  } cases[] = {
      {"", kNotALink},
      {" \n ", kNotALink},
      {"lumivane.app/s#" + k32, kNotALink},     // no scheme
      {"https:///s#" + k32, kNotALink},         // empty host
      {"https:/s#" + k32, kNotALink},           // no authority
      {"mailto:someone#" + k32, kNotALink},     // opaque
      {"https://h/%zz#" + k32, kNotALink},      // malformed escape in the path
      {"https://h/s#" + k32 + "%g", kNotALink}, // ... and in the fragment
      {"http://h%zz/s#" + k32, kNotALink},      // ... and in the host
      {"https://h/s\x01#" + k32, kNotALink},    // control character inside
      {"https://h:x/s#" + k32, kNotALink},      // bad port
      {"https://h/s", kBadKey},                 // no "#"
      {"https://h/s#", kBadKey},                // empty fragment
      {"https://h/s#p", kBadKey},               // one part, so not a passphrase mark
      {"https://h/s#" + EncodeUrl64(bytesFrom(0, 24)), kBadKey}, // neither 16 nor 32 bytes
      {"https://h/s#" + k16 + "==", kBadKey},                    // url64 takes no padding
      {"https://h/s#" + k32 + "!", kBadKey},                     // outside the alphabet
      {"https://h/s#" + id + "." + k32.substr(1), kBadKey},
      {"https://h/s#a.b.c", kKeyMissing}, // three parts, last not "p"
      {"https://h/s#" + id + "." + k32 + ".x", kKeyMissing},
      {"https://h/s#" + id + "." + k32 + ".p.p", kKeyMissing},
      {"https://h/s#notanid." + k32, kKeyMissing}, // two parts, first not an identifier
      {"https://h/s#" + id + "A." + k32, kKeyMissing},
      {"https://h/s#" + k32 + ".", kKeyMissing},
      // "/s/" followed by anything but one identifier, with none in the fragment.
      {"https://h/s/" + id.substr(1) + "#" + k32, kBadId},
      {"https://h/s/" + id + "A#" + k32, kBadId},
      {"https://h/s/" + id.substr(1) + "+#" + k32, kBadId},
      {"https://h/s/" + id + "/#" + k32, kBadId},
      {"https://h/s/" + id + "/x#" + k32, kBadId},
      {"https://h/s/" + id + "%0A#" + k32, kBadId}, // decoded line break after the identifier
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    auto link = ParseLink(c.link);
    ASSERT_FALSE(link);
    // The whole message is compared, so a change in wording has to be made in the constants above
    // as well.
    EXPECT_EQ(link.error().message(), c.message);
  }
}

TEST(ParseLink, AnyTextGivesALinkOrOneOfItsErrors) {
  // Fragments of real links next to characters that matter to a URL parser. The size has to match
  // the list, because a larger one would add empty strings. The zero byte is built by count, as a
  // literal holding just that byte would turn into an empty string. The last piece is a key cut to
  // 30 characters, too short for either length.
  const std::array<std::string, 34> pieces = {"https://",
                                              "HTTP://",
                                              "h",
                                              "host",
                                              ":",
                                              "8080",
                                              "/",
                                              "s",
                                              "/s/",
                                              "/st",
                                              "#",
                                              ".",
                                              "p",
                                              "%",
                                              "%2e",
                                              "%2",
                                              "zz",
                                              "@",
                                              "[",
                                              "]",
                                              "?",
                                              " ",
                                              "\n",
                                              "\t",
                                              std::string(1, '\0'),
                                              "\xc2\xa0",
                                              "\xff",
                                              "=",
                                              "-_",
                                              "\xe2\x80\xa8",
                                              id,
                                              k16,
                                              k32,
                                              k32.substr(0, 30)};
  // The seed is fixed and the standard defines the output of mt19937, so a failing round comes
  // back on the next run. A change to the pieces or to the number of draws changes the texts that
  // follow.
  std::mt19937 random(20261222);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // From 0 to 11 pieces, so the empty text is among the possible inputs.
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) {
      // One time in eight a single byte of any value goes in, which reaches characters and broken
      // UTF-8 that the list lacks.
      text += random() % 8 == 0 ? std::string(1, static_cast<char>(random() % 256))
                                : pieces[random() % pieces.size()];
    }
    // The text may hold zero bytes and control characters; PrintToString writes them as escapes,
    // so a failing input can be read and copied.
    SCOPED_TRACE(testing::PrintToString(text));
    auto link = ParseLink(text);
    if (!link) {
      const std::string& m = link.error().message();
      // An unknown message ends the test at once, while the checks on an accepted link below let
      // the remaining rounds run.
      ASSERT_TRUE(m == kNotALink || m == kKeyMissing || m == kBadKey || m == kBadId) << m;
      continue;
    }
    // What a caller may rely on for any accepted link, whatever the input was: a well-formed
    // identifier, a key of one of the two lengths, and a base with something after "://".
    EXPECT_TRUE(MatchesIdPattern(link->ID));
    EXPECT_TRUE(link->Key.size() == 16 || link->Key.size() == 32);
    EXPECT_NE(link->Base.find("://"), std::string::npos);
    EXPECT_FALSE(link->Base.ends_with("://"));
  }
}

TEST(WrittenLinks, ParseBack) {
  // WriteShareLink takes the finished fragment, mark included, and appends it after "/s#".
  const std::string share = WriteShareLink("https://h:8443/prefix", k32 + ".p");
  EXPECT_EQ(share, "https://h:8443/prefix/s#" + k32 + ".p");
  auto link = ParseLink(share);
  ASSERT_TRUE(link) << link.error().message();
  // The prefix is written into the link but not read back: the base ends after the port. A round
  // trip therefore gives the same base only for a server address without a path.
  EXPECT_EQ(link->Base, "https://h:8443");
  EXPECT_EQ(link->ID, DeriveID(key32));
  EXPECT_EQ(link->Key.view(), key32);
  EXPECT_TRUE(link->NeedsPassphrase);

  auto shortLink = ParseLink(WriteShareLink("https://h", k16));
  ASSERT_TRUE(shortLink);
  EXPECT_EQ(shortLink->Key.view(), key16);
  EXPECT_FALSE(shortLink->NeedsPassphrase);

  // Unlike WriteShareLink, this takes the raw key bytes and encodes them itself. Handing it
  // encoded text would encode the key twice.
  const std::string status = WriteStatusLink("https://h", key16);
  EXPECT_EQ(status, "https://h/st#" + k16);
  auto url = ParseUrl(status);
  ASSERT_TRUE(url);
  // The path "/st" is what sets a status link apart from a share link. Its fragment is the encoded
  // key alone, with neither identifier nor mark, so it can be decoded without splitting.
  EXPECT_EQ(url->path, kStatusPath);
  EXPECT_EQ(DecodeUrl64(url->fragment).value(), key16);
}

} // namespace
} // namespace lumivane
