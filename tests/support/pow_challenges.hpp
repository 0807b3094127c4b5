#pragma once

#include <cstddef>
#include <deque>
#include <set>
#include <string>
#include <string_view>

namespace lumivane::test {

// Challenges handed out and not yet answered that a service remembers: a client that asks
// and never answers would otherwise grow its memory with every request.
inline constexpr std::size_t kMaxOutstandingChallenges = 4096;

// The proof-of-work challenges a service has handed out, each good for one answer.
// Not thread-safe: the owner serialises calls.
class PowChallenges {
public:
  // A fresh random challenge (22 url64 characters), remembered until it is redeemed or
  // kMaxOutstandingChallenges newer ones have been issued.
  std::string Issue();

  // True when answer is an issued challenge, ".", and a decimal counter, and the SHA-256 of the
  // whole answer has at least `bits` leading zero bits. A named challenge is used up either way.
  bool Redeem(std::string_view answer, int bits);

private:
  std::set<std::string, std::less<>> issued_;
  std::deque<std::string> byAge_; // every challenge in issued_, oldest first (and some redeemed)
};

// Leading zero bits of a SHA-256 digest of text, from the first byte's most significant bit.
int LeadingZeroBits(std::string_view text);

} // namespace lumivane::test
