/*
 * Binds a loopback socket to port 0, listens, reads back the port the kernel chose, and opens a
 * pipe beside it. Stop() puts one byte in that pipe which nothing here takes out, so a serving
 * thread that polls stopFd() late still sees it.
 */
#include "support/loopback_listener.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace lumivane::test {
namespace {

constexpr int kBacklog = 8;

} // namespace

LoopbackListener::LoopbackListener(const std::string& what) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), size) != 0 ||
      listen(fd_, kBacklog) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &size) != 0 ||
      pipe2(stopPipe_, O_CLOEXEC) != 0) {
    // pipe2 is the last step and leaves no descriptors behind when it fails, so only the socket
    // can need closing.
    if (fd_ >= 0) {
      close(fd_);
    }
    throw std::runtime_error(what + ": cannot listen on 127.0.0.1");
  }
  port_ = ntohs(addr.sin_port);
}

LoopbackListener::~LoopbackListener() {
  close(fd_);
  close(stopPipe_[0]);
  close(stopPipe_[1]);
}

void LoopbackListener::Stop() const {
  const char stop = 0;
  (void)!write(stopPipe_[1], &stop, 1);
}

std::string LoopbackListener::origin() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

} // namespace lumivane::test
