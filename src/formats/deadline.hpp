#pragma once

#include <chrono>

namespace lumivane {

// The absolute end of a command's network work; every service operation is bound to it.
class Deadline {
public:
  using Clock = std::chrono::steady_clock;

  explicit Deadline(Clock::time_point at) : at_(at) {}
  static Deadline After(Clock::duration d) { return Deadline(Clock::now() + d); }

  Clock::time_point at() const { return at_; }
  bool Passed() const { return Clock::now() >= at_; }
  // Time left, never negative.
  Clock::duration Left() const {
    auto left = at_ - Clock::now();
    return left > Clock::duration::zero() ? left : Clock::duration::zero();
  }

private:
  Clock::time_point at_;
};

} // namespace lumivane
