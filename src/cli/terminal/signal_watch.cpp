#include "cli/terminal/signal_watch.hpp"

#include "cli/files.hpp"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace lumivane::cli {

namespace {

constexpr int kNone = 0;

volatile std::sig_atomic_t gCaught = kNone;

// What to act on when several arrive: ending the process, then stopping, then continuing.
int weight(int signal) {
  if (signal == kNone) {
    return 0;
  }
  if (signal == SIGCONT) {
    return 1;
  }
  return signal == SIGTSTP ? 2 : 3;
}

extern "C" void recordSignal(int signal) {
  if (weight(signal) > weight(gCaught)) {
    gCaught = signal;
  }
}

sigset_t only(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  return set;
}

// No SA_RESTART: the wait must return to look at what arrived.
void record(int signal) {
  struct sigaction recording {};
  recording.sa_handler = recordSignal;
  sigemptyset(&recording.sa_mask);
  ::sigaction(signal, &recording, nullptr);
}

void restoreDefault(int signal) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(signal, &byDefault, nullptr);
}

// Raises `signal`, held back until now, with its default action, and lets it through.
void actByDefault(int signal) {
  restoreDefault(signal);
  ::raise(signal);
  const sigset_t set = only(signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

} // namespace

SignalWatch::SignalWatch() {
  sigset_t watched;
  sigemptyset(&watched);
  for (int signal : kWatched) {
    sigaddset(&watched, signal);
  }
  ::sigprocmask(SIG_BLOCK, &watched, &waiting_);
  gCaught = kNone;
  for (std::size_t i = 0; i < kWatched.size(); ++i) {
    ::sigaction(kWatched[i], nullptr, &previous_[i]);
    // Only a default is taken over: an ignored signal stays ignored, and one that something
    // else handles (a profiler's SIGPROF, say) keeps its handler.
    if ((previous_[i].sa_flags & SA_SIGINFO) == 0 && previous_[i].sa_handler == SIG_DFL) {
      record(kWatched[i]);
    }
  }
}

SignalWatch::~SignalWatch() {
  for (std::size_t i = 0; i < kWatched.size(); ++i) {
    ::sigaction(kWatched[i], &previous_[i], nullptr);
  }
  // A signal that came after the last wait now takes its former course.
  ::sigprocmask(SIG_SETMASK, &waiting_, nullptr);
}

Result<int> SignalWatch::Wait(int fd, std::string_view name) const {
  pollfd input{fd, POLLIN, 0};
  while (gCaught == kNone) {
    // The signals get through only inside the wait, so none can slip in before it.
    if (::ppoll(&input, 1, nullptr, &waiting_) > 0) {
      return kNone;
    }
    if (errno != EINTR) {
      return std::unexpected(SystemError("read", name, errno));
    }
  }
  const int caught = gCaught;
  gCaught = kNone;
  return caught;
}

void SignalWatch::EndBy(int signal) {
  actByDefault(signal);
  // Only if the signal did not end the process after all.
  ::_exit(128 + signal);
}

void SignalWatch::Stop() const {
  actByDefault(SIGTSTP);
  const sigset_t set = only(SIGTSTP);
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
  record(SIGTSTP);
}

} // namespace lumivane::cli
