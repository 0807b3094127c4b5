#pragma once

#include <cstdint>
#include <string>

namespace lumivane::test {

// A listening TCP socket on 127.0.0.1 with an ephemeral port, and a pipe through which the
// owner tells the thread that serves it to stop. The constructor throws std::runtime_error
// ("WHAT: cannot listen on 127.0.0.1") when either cannot be made; the destructor closes both.
class LoopbackListener {
public:
  explicit LoopbackListener(const std::string& what);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int fd() const { return fd_; }
  // Readable once Stop was called: poll it beside fd().
  int stopFd() const { return stopPipe_[0]; }
  void Stop() const;
  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT"
  std::string origin() const;

private:
  int fd_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
};

} // namespace lumivane::test
