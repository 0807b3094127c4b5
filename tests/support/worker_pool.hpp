#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace lumivane::test {

// httplib's task queue, one task per connection, with workers started as they are needed:
// a task runs at once on an idle worker or a new one, and waits only when `maxWorkers` are
// busy. httplib's own pool has a fixed dozen workers, which a dozen idle or slowly written
// connections keep from every other client. shutdown() runs what is queued and joins them all.
class WorkerPool : public httplib::TaskQueue {
public:
  explicit WorkerPool(std::size_t maxWorkers);
  ~WorkerPool() override;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // httplib 0.11 (Debian 12) has enqueue() return nothing, 0.18 (Debian 13) whether it took the
  // task; this pool takes every one.
  using EnqueueResult = decltype(std::declval<httplib::TaskQueue&>().enqueue(nullptr));
  EnqueueResult enqueue(std::function<void()> fn) override;
  void shutdown() override;

private:
  void work();

  const std::size_t maxWorkers_;
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::thread> workers_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

} // namespace lumivane::test
