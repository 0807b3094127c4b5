/*
 * Maps JSON replies onto records: each callback pairs a key with the variable that receives it,
 * and ReadJsonObject's status is the result. Values go straight into the caller's record, without
 * a temporary.
 */
#include "service/replies.hpp"

#include "formats/json_read.hpp"

namespace lumivane {

Status ReadPowChallenge(std::string_view body, PowChallenge& out) {
  return ReadJsonObject(body, [&](JsonFields& reply) {
    reply.Object("pow", [&](JsonFields& pow) {
      pow.Text("challenge", out.Challenge);
      pow.Int("bits", out.Bits);
    });
  });
}

Status ReadCreateReply(std::string_view body, CreateReply& out) {
  return ReadJsonObject(body, [&](JsonFields& reply) {
    reply.Time("expires_at", out.ExpiresAt);
    reply.Int("max_views", out.MaxViews);
  });
}

Status ReadReadResponse(std::string_view body, ReadResponse& out) {
  return ReadJsonObject(body, [&](JsonFields& reply) {
    reply.Text("ciphertext", out.Ciphertext);
    reply.Text("iv", out.IV);
    reply.Text("salt", out.Salt);
    reply.Int("views_left", out.ViewsLeft);
  });
}

// The read status is dropped: text starts empty and is returned as it stands after the attempt.
std::string ReadErrorText(std::string_view body) {
  std::string text;
  (void)ReadJsonObject(body, [&](JsonFields& reply) { reply.Text("error", text); });
  return text;
}

} // namespace lumivane
