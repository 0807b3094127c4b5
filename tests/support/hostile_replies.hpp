#pragma once

// Replies a hostile party can make the client read: they stand in for what an attacker stores
// or a malicious service sends, through StandInService::Script.

#include "formats/bytes.hpp"
#include "support/stand_in_service.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lumivane::test {

// The read reply of a secret stored by whoever holds a leaked link but not its passphrase: the
// plaintext sealed under the bare link key, without salt.
ScriptedReply SaltlessReadReply(BytesView linkKey, BytesView plaintext, std::int64_t viewsLeft);

// A 428 whose challenge is `challenge` exactly (control characters written as JSON escapes).
ScriptedReply ChallengeReply(std::string_view challenge, int bits);

// A status reply whose "state" holds `members` members "k0", "k1", ..., each an empty object:
// {"state":{"k0":{},"k1":{},...}}. 88000 members make about 1 MiB, the most of a reply that is
// read. A parser that rescans the parent of every closed object takes quadratic time over it.
ScriptedReply SmallObjectsStatusReply(std::size_t members);

} // namespace lumivane::test
