/*
 * One thread serves connections strictly one after another: it accepts, reads a whole request,
 * sends the fixed reply and closes. Between connections it polls the listener together with the
 * stop pipe. The destructor writes to that pipe and joins, so it waits for a connection in
 * progress; a client that falls silent holds it up for at most kIoTimeoutMs per read.
 */
#include "support/raw_http_server.hpp"

#include <cstdlib>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumivane::test {
namespace {

constexpr int kIoTimeoutMs = 2000;
constexpr std::string_view kHeadEnd = "\r\n\r\n";
// The leading line break ties the match to the start of a header line, so "X-Content-Length:" is
// not taken for it.
constexpr std::string_view kLengthHeader = "\r\ncontent-length:";

// Reads more bytes into `into`; false at the end, on error or after kIoTimeoutMs of silence.
bool readMore(int fd, std::string& into) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, kIoTimeoutMs) != 1) {
    return false;
  }
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n <= 0) {
    return false;
  }
  into.append(buffer, static_cast<std::size_t>(n));
  return true;
}

// Gives 0 without the header, so such a request counts as complete at the end of its head.
// strtoull skips the space after the colon.
std::size_t declaredLength(std::string_view head) {
  for (std::size_t at = 0; at + kLengthHeader.size() <= head.size(); ++at) {
    if (strncasecmp(head.data() + at, kLengthHeader.data(), kLengthHeader.size()) == 0) {
      return std::strtoull(head.data() + at + kLengthHeader.size(), nullptr, 10);
    }
  }
  return 0;
}

} // namespace

RawHttpServer::RawHttpServer(Bytes reply) : reply_(std::move(reply)) {
  // Started in the body, when the listener and the counter that serve() uses are already built.
  thread_ = std::thread([this] { serve(); });
}

RawHttpServer::~RawHttpServer() {
  listener_.Stop();
  thread_.join();
}

void RawHttpServer::serve() {
  for (;;) {
    pollfd fds[2] = {{listener_.fd(), POLLIN, 0}, {listener_.stopFd(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) {
      return;
    }
    const int fd = accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    ++connections_;
    answer(fd);
    close(fd);
  }
}

void RawHttpServer::answer(int fd) const {
  std::string request;
  std::size_t headEnd;
  while ((headEnd = request.find(kHeadEnd)) == std::string::npos) {
    if (!readMore(fd, request)) {
      return;
    }
  }
  const std::size_t total = headEnd + kHeadEnd.size() + declaredLength(request.substr(0, headEnd));
  while (request.size() < total) {
    if (!readMore(fd, request)) {
      return;
    }
  }
  // send may take only part of the reply, so the rest is offered again from where it stopped.
  for (std::size_t sent = 0; sent < reply_.size();) {
    const ssize_t n = send(fd, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      return;
    }
    sent += static_cast<std::size_t>(n);
  }
  shutdown(fd, SHUT_WR);
}

} // namespace lumivane::test
