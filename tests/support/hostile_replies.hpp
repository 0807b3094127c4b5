#pragma once

// Replies a hostile party can make the client read: they stand in for what an attacker stores
// or a malicious service sends, through StandInService::Script.

#include "formats/bytes.hpp"
#include "support/stand_in_service.hpp"

#include <cstdint>
#include <string_view>

namespace lumivane::test {

// The read reply of a secret stored by whoever holds a leaked link but not its passphrase: the
// plaintext sealed under the bare link key, without salt.
ScriptedReply SaltlessReadReply(BytesView linkKey, BytesView plaintext, std::int64_t viewsLeft);

// A 428 whose challenge is `challenge` exactly (control characters written as JSON escapes).
ScriptedReply ChallengeReply(std::string_view challenge, int bits);

} // namespace lumivane::test
