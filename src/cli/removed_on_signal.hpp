#pragma once

#include "cli/ending_signals.hpp"

#include <array>
#include <csignal>
#include <string>

namespace lumivane::cli {

// While it lives, an ending signal (kEndingSignals) first removes the file `name` in the folder
// open as `folder`, then ends the program as it would have: a temporary name that holds a secret,
// or the room reserved for one, is not left behind. A signal the process ignores stays ignored.
// Only one may live at a time; the folder must stay open meanwhile.
class RemovedOnSignal {
public:
  RemovedOnSignal(int folder, const std::string& name);
  RemovedOnSignal(const RemovedOnSignal&) = delete;
  RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;
  ~RemovedOnSignal();

private:
  std::array<struct sigaction, kEndingSignals.size()> previous_{};
};

} // namespace lumivane::cli
