#include "e2e/cli_session.hpp"
#include "support/reply_dropping_relay.hpp"

namespace lumivane::e2e {
namespace {

class LostReply : public CliSession {};

// The second request of a post goes over the kept-alive connection of the first; when that
// connection dies after the service stored the secret, sending the request again on a fresh one
// would store it twice (a 409 for the identifier now taken looks like a collision).
TEST_F(LostReply, ASendWhoseReplyIsLostIsNotSentAgain) {
  struct Case {
    std::string why;
    int powBits;
    bool conflictFirst;
  } cases[] = {
      {"after a proof of work", 1, false},
      {"after a taken identifier", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    test::StandInService service({.PowBits = c.powBits});
    if (c.conflictFirst) {
      service.Script("/api/v1/secrets", {.Status = 409, .Body = R"({"error":"id taken"})"});
    }
    const test::ReplyDroppingRelay relay(service.origin(), 2);

    const Outcome sent = cli({"send", "--server", relay.origin()}, "stored once");
    EXPECT_EQ(sent.status, 1);
    EXPECT_EQ(sent.out, "");
    EXPECT_EQ(sent.err, "lumivane-cli: post \"" + relay.origin() +
                            "/api/v1/secrets\": connection closed before the reply (not sent "
                            "again: the service may have acted on it)\n");
    EXPECT_EQ(service.Requests().size(), 2u);
    EXPECT_EQ(service.StoredSecrets(), 1u);
  }
}

} // namespace
} // namespace lumivane::e2e
