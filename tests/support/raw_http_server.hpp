#pragma once

#include "formats/bytes.hpp"
#include "support/loopback_listener.hpp"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace lumivane::test {

// A bare TCP listener on 127.0.0.1 (ephemeral port) that reads each request's head and body
// and answers with fixed bytes, then closes the connection: for replies no real server sends
// (a body shorter than its Content-Length), and to show that a client connected nowhere.
// The constructor throws std::runtime_error when it cannot listen; the destructor stops it.
class RawHttpServer {
public:
  explicit RawHttpServer(Bytes reply);
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  std::uint16_t port() const { return listener_.port(); }
  // "http://127.0.0.1:PORT"
  std::string origin() const { return listener_.origin(); }
  // Connections accepted so far.
  int connections() const { return connections_; }

private:
  void serve();
  void answer(int fd) const;

  Bytes reply_;
  LoopbackListener listener_{"raw http server"};
  std::atomic<int> connections_ = 0;
  std::thread thread_;
};

} // namespace lumivane::test
