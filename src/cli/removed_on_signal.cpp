#include "cli/removed_on_signal.hpp"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace lumivane::cli {
namespace {

// What the handler removes; set before the handlers are installed.
int gFolder = -1;
char gName[NAME_MAX + 1] = {};
volatile sig_atomic_t gArmed = 0;

extern "C" void removeAndEnd(int signal) {
  // Only async-signal-safe calls: the name goes, then the signal's own ending, so that the
  // caller sees the process end by that signal.
  if (gArmed != 0) {
    ::unlinkat(gFolder, gName, 0);
  }
  struct sigaction ending {};
  ending.sa_handler = SIG_DFL;
  ::sigaction(signal, &ending, nullptr);
  ::raise(signal);
}

} // namespace

RemovedOnSignal::RemovedOnSignal(int folder, const std::string& name) {
  gFolder = folder;
  // A folder entry's name fits; the bound only keeps the copy in place.
  const std::size_t length = std::min(name.size(), sizeof gName - 1);
  std::memcpy(gName, name.data(), length);
  gName[length] = '\0';
  gArmed = 1;
  struct sigaction removing {};
  removing.sa_handler = removeAndEnd;
  sigemptyset(&removing.sa_mask);
  for (const int signal : kEndingSignals) {
    sigaddset(&removing.sa_mask, signal);
  }
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    ::sigaction(kEndingSignals[i], nullptr, &previous_[i]);
    if (previous_[i].sa_handler != SIG_IGN) {
      ::sigaction(kEndingSignals[i], &removing, nullptr);
    }
  }
}

RemovedOnSignal::~RemovedOnSignal() {
  gArmed = 0;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
  }
}

} // namespace lumivane::cli
