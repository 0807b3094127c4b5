/*
 * Binds a TCP socket to port 0 on loopback so that the kernel picks a free port, reads the number
 * back with getsockname, and holds the socket until destruction without ever calling listen.
 */
#include "support/closed_port.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace lumivane::test {

ClosedPort::ClosedPort() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), size) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
    // A throwing constructor gets no destructor call, so the descriptor is closed here.
    if (fd_ >= 0) {
      ::close(fd_);
    }
    throw std::runtime_error("closed port: cannot bind 127.0.0.1");
  }
  port_ = ntohs(addr.sin_port);
}

ClosedPort::~ClosedPort() {
  ::close(fd_);
}

std::string ClosedPort::origin() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

} // namespace lumivane::test
