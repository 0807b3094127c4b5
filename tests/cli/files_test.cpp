#include "cli/fd.hpp"
#include "cli/files.hpp"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace lumivane::cli {
namespace {

std::atomic<int> interruptions{0};

extern "C" void countInterruption(int) {
  interruptions.fetch_add(1);
}

// A handler for SIGUSR1 for one scope: a signal then ends a blocked write early.
class InterruptingSignal {
public:
  InterruptingSignal() {
    struct sigaction action {};
    action.sa_handler = countInterruption;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR1, &action, &old_);
  }
  ~InterruptingSignal() { ::sigaction(SIGUSR1, &old_, nullptr); }
  InterruptingSignal(const InterruptingSignal&) = delete;
  InterruptingSignal& operator=(const InterruptingSignal&) = delete;

private:
  struct sigaction old_ {};
};

// A blocking write into a full pipe returns the count written so far when a signal arrives:
// a short write, after which the rest must still go out.
TEST(WriteAll, CarriesOnAfterAShortWrite) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const Fd readEnd(ends[0]);
  Fd writeEnd(ends[1]);
  const int capacity = ::fcntl(writeEnd.get(), F_SETPIPE_SZ, 4096);
  ASSERT_GT(capacity, 0);
  std::string data;
  for (int i = 0; i < capacity * 8; ++i) {
    data += static_cast<char>('a' + i % 26);
  }

  const InterruptingSignal handler;
  interruptions = 0;
  const pthread_t writer = ::pthread_self();
  std::string received;
  bool interrupted = false;
  std::thread reader([&] {
    // The pipe is full only while the writer's first write waits inside the kernel.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int queued = 0;
    while (::ioctl(readEnd.get(), FIONREAD, &queued) == 0 && queued < capacity &&
           std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    interrupted = queued == capacity && ::pthread_kill(writer, SIGUSR1) == 0;
    char chunk[1024];
    for (ssize_t n; (n = ::read(readEnd.get(), chunk, sizeof chunk)) != 0;) {
      if (n > 0) {
        received.append(chunk, static_cast<std::size_t>(n));
      } else if (errno != EINTR) {
        break;
      }
    }
  });
  const Status written = WriteAll(writeEnd.get(), "pipe", data);
  writeEnd.close();
  reader.join();

  ASSERT_TRUE(interrupted) << "the pipe never filled up";
  EXPECT_EQ(interruptions, 1);
  EXPECT_TRUE(written) << written.error().message();
  EXPECT_EQ(received.size(), data.size());
  EXPECT_TRUE(received == data);
}

} // namespace
} // namespace lumivane::cli
