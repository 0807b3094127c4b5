#include "service/solve.hpp"

#include "crypto/sha256_core.hpp"

#include <cstring>

namespace lumivane {
namespace {

using sha256::kBlockBytes;
using sha256::State;

// Counters below 10^19 fit in 64 bits; at tens of millions per second the deadline comes first.
constexpr std::size_t kMaxDigits = 19;
// Candidates sharing every digit but the last.
constexpr std::uint64_t kGroup = 10;
// The clock is read once per this many groups (a few thousand candidates).
constexpr unsigned kGroupsPerClockRead = 512;
constexpr std::size_t kLengthBytes = 8;
// The message bytes that one quad of rounds reads.
constexpr std::size_t kQuadBytes = 16;

bool firstWordMeets(std::uint32_t word, std::uint64_t bits) {
  return bits >= 32 ? word == 0 : (word >> (32 - bits)) == 0;
}

bool meetsBits(const State& hash, std::uint64_t bits) {
  for (std::uint32_t word : hash) {
    if (bits <= 32) {
      return firstWordMeets(word, bits);
    }
    if (word != 0) {
      return false;
    }
    bits -= 32;
  }
  return false;
}

// Adds one to the decimal number in digits[0..n-1]; all nines wrap to all zeros.
void increment(std::uint8_t* digits, std::size_t n) {
  for (std::size_t i = n; i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
}

std::uint64_t powerOfTen(std::size_t exponent) {
  std::uint64_t p = 1;
  for (std::size_t i = 0; i < exponent; ++i) {
    p *= 10;
  }
  return p;
}

// The message after the prefix's whole blocks, for the counters of one digit count: the rest of
// the prefix, the digits, the pad byte and the length, in one or two blocks. The last digit
// stays '0': the kernel hashes its ten values.
struct Tail {
  Tail(std::string_view rest, std::size_t messageBytes, std::size_t digits) {
    const std::size_t used = rest.size() + digits;
    const std::size_t blocks = (used + 1 + kLengthBytes + kBlockBytes - 1) / kBlockBytes;
    std::memcpy(bytes, rest.data(), rest.size());
    numberAt = rest.size();
    std::memset(bytes + numberAt, '0', digits);
    if (digits > 1) {
      bytes[numberAt] = '1';
    }
    bytes[used] = 0x80;
    const std::uint64_t messageBits = std::uint64_t{messageBytes} * 8;
    for (std::size_t i = 0; i < kLengthBytes; ++i) {
      bytes[blocks * kBlockBytes - 1 - i] = static_cast<std::uint8_t>(messageBits >> (8 * i));
    }
    lastDigit = used - 1;
    fixedBlocks = lastDigit / kBlockBytes;
    hashedBlocks = blocks - fixedBlocks;
    lowDigits = fixedBlocks > 0 ? used - kBlockBytes : 0;
  }

  std::uint8_t bytes[2 * kBlockBytes] = {};
  std::size_t numberAt;
  std::size_t lastDigit;
  // When the last digit sits in the second block, the first holds only higher digits and is
  // absorbed once per run of counters that share them; lowDigits are those in the second.
  std::size_t fixedBlocks;
  std::size_t hashedBlocks;
  std::size_t lowDigits;
  const std::uint8_t* hashed() const { return bytes + fixedBlocks * kBlockBytes; }
};

} // namespace

std::optional<std::string> Solve(std::string_view challenge, std::int64_t bits,
                                 const Deadline& deadline) {
  if (deadline.Passed()) {
    return std::nullopt;
  }
  const std::string prefix = std::string(challenge) + ".";
  if (bits <= 0) {
    return prefix + "0";
  }
  const auto need = static_cast<std::uint64_t>(bits);
  // A first word meets `need` exactly when it is below this.
  const std::uint32_t firstWordLimit = need >= 32 ? 1 : std::uint32_t{1} << (32 - need);

  // The prefix's whole blocks are the same for every counter: absorb them once.
  const std::size_t whole = prefix.size() / kBlockBytes;
  State base = sha256::kInitialState;
  sha256::Compress(base, reinterpret_cast<const std::uint8_t*>(prefix.data()), whole);
  const std::string_view rest = std::string_view(prefix).substr(whole * kBlockBytes);
  // So are the rounds of the next block that read only whole words of the prefix, four at a
  // time, while the last digit is in that block (counters below 10^(64 - rest.size())).
  std::uint8_t restBlock[kBlockBytes] = {};
  std::memcpy(restBlock, rest.data(), rest.size());
  const sha256::FixedRounds restRounds =
      sha256::RunFixedRounds(base, restBlock, rest.size() / kQuadBytes);

  unsigned groupsToClockRead = kGroupsPerClockRead;
  std::uint64_t counter = 0;
  for (std::size_t digits = 1; digits <= kMaxDigits; ++digits) {
    Tail tail(rest, prefix.size() + digits, digits);
    const std::size_t digitAt = tail.lastDigit - tail.fixedBlocks * kBlockBytes;
    const std::uint64_t groupsPerRun = powerOfTen(tail.lowDigits) / kGroup;
    std::uint64_t groupsLeftInRun = 0;
    State runState = base;
    sha256::FixedRounds runRounds = restRounds;

    const std::uint64_t end = powerOfTen(digits);
    for (; counter < end; counter += kGroup) {
      if (--groupsToClockRead == 0) {
        if (deadline.Passed()) {
          return std::nullopt;
        }
        groupsToClockRead = kGroupsPerClockRead;
      }
      if (tail.fixedBlocks > 0 && groupsLeftInRun-- == 0) {
        runState = base;
        sha256::Compress(runState, tail.bytes, 1);
        runRounds = {runState, runState, 0};
        groupsLeftInRun = groupsPerRun - 1;
      }
      const sha256::TenWords words =
          sha256::FirstWordsOverDigit(runRounds, tail.hashed(), tail.hashedBlocks, digitAt);
      // Nearly every group fails; one branch-free test says so.
      bool anyMeets = false;
      for (std::uint32_t word : words) {
        anyMeets |= word < firstWordLimit;
      }
      for (std::uint8_t d = 0; anyMeets && d < kGroup; ++d) {
        if (words[d] >= firstWordLimit) {
          continue;
        }
        if (need > 32) {
          // Only the first word came back: the rest of this rare candidate is checked in full.
          tail.bytes[tail.lastDigit] = static_cast<std::uint8_t>('0' + d);
          State hash = runState;
          sha256::Compress(hash, tail.hashed(), tail.hashedBlocks);
          tail.bytes[tail.lastDigit] = '0';
          if (!meetsBits(hash, need)) {
            continue;
          }
        }
        return prefix + std::to_string(counter + d);
      }
      increment(tail.bytes + tail.numberAt, digits - 1);
    }
  }
  return std::nullopt;
}

} // namespace lumivane
