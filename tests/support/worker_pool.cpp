#include "support/worker_pool.hpp"

#include <utility>

namespace lumivane::test {

WorkerPool::WorkerPool(std::size_t maxWorkers) : maxWorkers_(maxWorkers) {}

WorkerPool::~WorkerPool() {
  shutdown();
}

WorkerPool::EnqueueResult WorkerPool::enqueue(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  tasks_.push_back(std::move(fn));
  // A worker that is idle now takes the task; every task queued beside it needs one more.
  if (idle_ < tasks_.size() && workers_.size() < maxWorkers_) {
    workers_.emplace_back([this] { work(); });
  } else {
    ready_.notify_one();
  }
  return static_cast<EnqueueResult>(true); // taken; void(true) where httplib does not ask
}

void WorkerPool::shutdown() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& worker : workers_) {
    if (worker.joinable()) {
      worker.join();
    }
  }
}

void WorkerPool::work() {
  std::unique_lock lock(mu_);
  for (;;) {
    ++idle_;
    ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    --idle_;
    if (tasks_.empty()) {
      return;
    }
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

} // namespace lumivane::test
