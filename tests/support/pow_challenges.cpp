/*
 * Hands out random challenges and accepts one answer for each, judged by the leading zero bits of
 * its SHA-256 digest. A set serves the lookup and a queue keeps the order of issue, so that the
 * oldest can be forgotten beyond the limit.
 */
#include "support/pow_challenges.hpp"

#include "crypto/random.hpp"
#include "formats/base64.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <openssl/evp.h>
#include <stdexcept>

namespace lumivane::test {
namespace {

constexpr size_t kChallengeBytes = 16;

} // namespace

std::string PowChallenges::Issue() {
  std::string challenge = EncodeUrl64(RandomBytes(kChallengeBytes).view());
  issued_.insert(challenge);
  byAge_.push_back(challenge);
  if (byAge_.size() > kMaxOutstandingChallenges) {
    // The front may have been redeemed already; erasing by key then does nothing.
    issued_.erase(byAge_.front());
    byAge_.pop_front();
  }
  return challenge;
}

bool PowChallenges::Redeem(std::string_view answer, int bits) {
  size_t dot = answer.rfind('.');
  if (dot == std::string_view::npos) {
    return false;
  }
  auto it = issued_.find(answer.substr(0, dot));
  if (it == issued_.end()) {
    return false;
  }
  issued_.erase(it);
  std::string_view counter = answer.substr(dot + 1);
  if (counter.empty() ||
      !std::all_of(counter.begin(), counter.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  return LeadingZeroBits(answer) >= bits;
}

int LeadingZeroBits(std::string_view text) {
  std::array<unsigned char, 32> digest{};
  if (EVP_Digest(text.data(), text.size(), digest.data(), nullptr, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("proof of work: EVP_Digest failed");
  }
  int zeros = 0;
  for (unsigned char byte : digest) {
    // A zero byte adds 8 and the scan goes on; the first other byte ends it: 00 1f gives 8 + 3 =
    // 11.
    zeros += std::countl_zero(byte);
    if (byte != 0) {
      break;
    }
  }
  return zeros;
}

} // namespace lumivane::test
