/*
 * Each function composes a JSON body and pairs it with an HTTP status in a ScriptedReply; a
 * failure to seal is thrown, not returned.
 */
#include "support/hostile_replies.hpp"

#include "crypto/aead.hpp"
#include "envelope/envelope.hpp"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace lumivane::test {

ScriptedReply SaltlessReadReply(BytesView linkKey, BytesView plaintext, std::int64_t viewsLeft) {
  const std::string nonce(kNonceBytes, 'n');
  auto sealed = encryptWith(plaintext, "", linkKey, nonce, "");
  if (!sealed) {
    throw std::runtime_error(sealed.error().message());
  }
  // Only these three members are sent, so the reply names no salt.
  const nlohmann::json body = {{"ciphertext", sealed->envelope.Ciphertext},
                               {"iv", sealed->envelope.IV},
                               {"views_left", viewsLeft}};
  return {.Status = 200, .Body = body.dump()};
}

ScriptedReply ChallengeReply(std::string_view challenge, int bits) {
  // dump() throws on a string that is not valid UTF-8, so the challenge has to be UTF-8.
  const nlohmann::json body = {{"pow", {{"bits", bits}, {"challenge", challenge}}}};
  return {.Status = 428, .Body = body.dump()};
}

ScriptedReply SmallObjectsStatusReply(std::size_t members) {
  std::string body = R"({"state":{)";
  for (std::size_t i = 0; i < members; ++i) {
    // The comma precedes each member but the first: two members give {"state":{"k0":{},"k1":{}}}.
    body += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":{}";
  }
  body += "}}";
  return {.Status = 200, .Body = body};
}

} // namespace lumivane::test
