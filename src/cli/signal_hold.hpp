#pragma once

#include <csignal>

namespace lumivane::cli {

// While it lives, the ending signals (kEndingSignals) wait: one that arrives stays pending and
// takes effect, as it would have, once the hold goes. For the time between a spent view and the
// content in place, when ending would lose the secret. Holds nest: each gives back the mask it
// found.
class SignalHold {
public:
  SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;
  ~SignalHold();

private:
  sigset_t previous_{};
};

} // namespace lumivane::cli
