#pragma once

#include <cstdint>
#include <string>

namespace lumivane::test {

// A loopback port on which every connection is refused for as long as this lives: a socket
// bound to it but not listening holds it, so that no other program can start listening there
// (a fixed port such as 9 may have a listener on some machines). Throws std::runtime_error
// when no port can be bound.
class ClosedPort {
public:
  ClosedPort();
  ~ClosedPort();
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  // "http://127.0.0.1:PORT"
  std::string origin() const;

private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

} // namespace lumivane::test
