#include "cli/signal_hold.hpp"

#include "cli/ending_signals.hpp"

#include <pthread.h>

namespace lumivane::cli {

SignalHold::SignalHold() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : kEndingSignals) {
    sigaddset(&held, signal);
  }
  // The thread's mask: the program's own work runs on this thread, and libcurl's resolver
  // threads are done once a reply is in.
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalHold::~SignalHold() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

} // namespace lumivane::cli
