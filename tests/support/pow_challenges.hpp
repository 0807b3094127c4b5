#pragma once

#include <set>
#include <string>
#include <string_view>

namespace lumivane::test {

// The proof-of-work challenges a service has handed out, each good for one answer.
// Not thread-safe: the owner serialises calls.
class PowChallenges {
public:
  // A fresh random challenge (22 url64 characters), remembered until it is redeemed.
  std::string Issue();

  // True when answer is an issued challenge, ".", and a decimal counter, and the SHA-256 of the
  // whole answer has at least `bits` leading zero bits. A named challenge is used up either way.
  bool Redeem(std::string_view answer, int bits);

private:
  std::set<std::string, std::less<>> issued_;
};

// Leading zero bits of a SHA-256 digest of text, from the first byte's most significant bit.
int LeadingZeroBits(std::string_view text);

} // namespace lumivane::test
