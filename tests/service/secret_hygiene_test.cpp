// No failure of the library may repeat a key, a passphrase or a plaintext in its message: the
// message reaches the terminal, logs and bug reports. Each secret here is recognisable text, and
// a message must hold it in none of the forms it travels in.
#include "envelope/content.hpp"
#include "envelope/envelope.hpp"
#include "envelope/link.hpp"
#include "formats/base64.hpp"
#include "formats/json_read.hpp"
#include "formats/url.hpp"
#include "service/exchange.hpp"
#include "service/operations.hpp"
#include "service/replies.hpp"
#include "support/hex.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace lumivane {
namespace {

using test::ToHex;

const std::string kKey = "link-key-MARKER-0123456789abcdef"; // 32 bytes
const std::string kStatusKey = "status-MARKER-01";           // 16 bytes
const std::string kPassphrase = "passphrase-MARKER-7f3a";
const std::string kPlaintext = "plaintext-MARKER-c41d";
const std::string kNonce = "nonce-MARKER";    // 12 bytes
const std::string kSalt = "salt-MARKER-0123"; // 16 bytes

void ExpectNoSecret(const std::string& message, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    std::string std64 = EncodeStd64(secret);
    std64.erase(std64.find_last_not_of('=') + 1);
    for (const std::string& form : {secret, EncodeUrl64(secret), std64, ToHex(secret)}) {
      EXPECT_EQ(message.find(form), std::string::npos) << message << "\nholds " << form;
    }
  }
}

TEST(SecretHygiene, ParseLinkErrorsHoldNoKey) {
  const std::string key = EncodeUrl64(kKey);
  const std::string links[] = {
      "https://h.example/s#" + EncodeUrl64(kKey.substr(1)), // 31 bytes
      "https://h.example/s#" + key + "!",                   // not url64
      "https://h.example/s#" + key + "=",                   // padding
      "https://h.example/s#" + key + ".x.p",                // too many parts
      "https://h.example/s#" + key + "%zz",                 // malformed escape in the fragment
      "https://h.example/s#" + key + "\x01",                // control character in the fragment
      "https://h.example/s/not-an-id#" + key,               // bad id in the path
      "https://h.example/\x01s#" + key,                     // control character before "#"
      "https://h.example:port/s#" + key,                    // bad port
      "h.example/s#" + key,                                 // no scheme
      "https:///s#" + key,                                  // no host
  };
  for (const std::string& link : links) {
    SCOPED_TRACE(link);
    const auto parsed = ParseLink(link);
    ASSERT_FALSE(parsed);
    ExpectNoSecret(parsed.error().message(), {kKey});
    // The URL splitter's own message is passed on by the status command.
    if (const auto url = ParseUrl(link); !url) {
      ExpectNoSecret(url.error().message(), {kKey});
    }
  }
}

TEST(SecretHygiene, DecryptFailuresHoldNoSecret) {
  const auto sealed = encryptWith(kPlaintext, kPassphrase, kKey, kNonce, kSalt);
  ASSERT_TRUE(sealed);
  const ReadResponse good{sealed->envelope.Ciphertext, sealed->envelope.IV, sealed->envelope.Salt,
                          1};
  ReadResponse altered = good;
  altered.Ciphertext[2] = altered.Ciphertext[2] == 'A' ? 'B' : 'A';
  ReadResponse truncated = good;
  truncated.Ciphertext = EncodeStd64("short");
  ReadResponse badIv = good;
  badIv.IV = "!!" + good.IV;
  ReadResponse badSalt = good;
  badSalt.Salt = "*";
  const std::string otherKey(kKey.size(), 'k');
  struct Case {
    const char* why;
    ReadResponse reply;
    std::string passphrase;
    std::string key;
  } cases[] = {
      {"wrong passphrase", good, "passphrase-MARKER-7f3b", kKey},
      {"no passphrase", good, "", kKey},
      {"wrong key", good, kPassphrase, otherKey},
      {"altered ciphertext", altered, kPassphrase, kKey},
      {"ciphertext shorter than a tag", truncated, kPassphrase, kKey},
      {"iv not std64", badIv, kPassphrase, kKey},
      {"salt not std64", badSalt, kPassphrase, kKey},
      {"key of no AES size", good, kPassphrase, kKey.substr(0, 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto opened = Decrypt(c.reply, c.passphrase, c.key);
    ASSERT_FALSE(opened);
    ExpectNoSecret(opened.error().message(), {kKey, kPassphrase, kPlaintext});
  }
  const auto refused = encryptWith(kPlaintext, kPassphrase, kKey.substr(0, 20), kNonce, kSalt);
  ASSERT_FALSE(refused);
  ExpectNoSecret(refused.error().message(), {kKey, kPassphrase, kPlaintext});
}

TEST(SecretHygiene, StatusWithABadFragmentHoldsNoKey) {
  // Every one fails before a request, so the port may be closed.
  auto client = Client::New("http://127.0.0.1:9");
  ASSERT_TRUE(client) << client.error().message();
  const std::string key = EncodeUrl64(kStatusKey);
  const std::string links[] = {
      "https://h.example/st#" + key + "AA",                     // 17 bytes
      "https://h.example/st#" + EncodeUrl64(kStatusKey + kKey), // far too long
      "https://h.example/st#" + key + "!",                      // not url64
      "https://h.example/st#" + key + "%g0",                    // malformed escape
      "https://h.example/st#\x7f" + key,                        // control character
      "https://h.example/st#" + key.substr(2),                  // cut short
  };
  for (const std::string& link : links) {
    SCOPED_TRACE(link);
    const auto status = client->Status(Deadline::After(std::chrono::seconds(5)), link, false);
    ASSERT_FALSE(status);
    ExpectNoSecret(status.error().message(), {kStatusKey});
  }
}

TEST(SecretHygiene, UnpackAndFileBytesFailuresHoldNoPlaintext) {
  const std::string header = std::string(1, '\0') + "lumivane:file" + std::string(1, '\0');
  const std::string records[] = {
      R"({"name":"a.txt","data":")" + kPlaintext + R"("})",                        // not std64
      R"({"name":"a.txt","data":")" + EncodeStd64(kPlaintext) + R"(!"})",          // a bad tail
      R"({"name":"a.txt","data":")" + EncodeStd64(kPlaintext).substr(1) + R"("})", // cut short
  };
  for (const std::string& record : records) {
    SCOPED_TRACE(record);
    const Unpacked unpacked = Unpack(header + record);
    ASSERT_TRUE(unpacked.file);
    const auto bytes = unpacked.file->Bytes();
    ASSERT_FALSE(bytes);
    ExpectNoSecret(bytes.error().message(), {kPlaintext});
  }
}

TEST(SecretHygiene, ReplyReadingErrorsHoldNoBodyText) {
  // A reply body may echo anything; the marker sits where each reader stops.
  const std::string m = kPlaintext;
  const std::string bodies[] = {
      "\"" + m + "\"",                                                   // not an object
      "[\"" + m + "\"]",                                                 // an array
      R"({"ciphertext":")" + m + R"(","views_left":")" + m + R"("})",    // text for integer
      R"({"iv":[")" + m + R"("],"salt":{"a":")" + m + R"("}})",          // array for text
      R"({"expires_at":")" + m + R"(","max_views":1.5})",                // not a time
      R"({"expires_at":"2026-12-22T10:00:00Z)" + m + R"("})",            // a time, then more
      R"({"pow":")" + m + R"("})",                                       // text for object
      R"({"pow":{"challenge":[")" + m + R"("],"bits":")" + m + R"("}})", // wrong kinds nested
      R"({")" + m + R"(":1e999})",                                       // out of range
      R"({"error":")" + m,                                               // cut short
      R"({"error":")" + m + R"("} )" + m,                                // text after the value
      R"({"error":)" + m + "}",                                          // syntax error
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    std::vector<std::string> messages;
    ReadResponse read;
    if (auto s = ReadReadResponse(body, read); !s) {
      messages.push_back(s.error().message());
    }
    PowChallenge pow;
    if (auto s = ReadPowChallenge(body, pow); !s) {
      messages.push_back(s.error().message());
    }
    CreateReply created;
    if (auto s = ReadCreateReply(body, created); !s) {
      messages.push_back(s.error().message());
    }
    if (auto map = ReadJsonMap(body); !map) {
      messages.push_back(map.error().message());
    }
    EXPECT_FALSE(messages.empty());
    for (const std::string& message : messages) {
      ExpectNoSecret(message, {kPlaintext});
    }
  }
}

} // namespace
} // namespace lumivane
