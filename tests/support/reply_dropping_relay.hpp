#pragma once

#include "support/loopback_listener.hpp"

#include <cstdint>
#include <string>
#include <thread>

namespace lumivane::test {

// A TCP relay on 127.0.0.1 (ephemeral port) in front of a plain-HTTP service on loopback: each
// connection is carried on to the service byte for byte, except that once per relay the reply
// to the `dropAt`-th request of a connection is swallowed. The request reaches the service, the
// service acts and answers, and the relay then closes the client's connection without the reply:
// a kept-alive connection that dies at the worst moment. The constructor throws
// std::runtime_error when it cannot listen; the destructor stops it.
class ReplyDroppingRelay {
public:
  // `service`: "http://127.0.0.1:PORT".
  ReplyDroppingRelay(const std::string& service, int dropAt);
  ~ReplyDroppingRelay();
  ReplyDroppingRelay(const ReplyDroppingRelay&) = delete;
  ReplyDroppingRelay& operator=(const ReplyDroppingRelay&) = delete;

  // "http://127.0.0.1:PORT"
  std::string origin() const { return listener_.origin(); }

private:
  void serve();

  std::uint16_t servicePort_;
  int dropAt_;
  LoopbackListener listener_{"relay"};
  std::thread thread_;
};

} // namespace lumivane::test
