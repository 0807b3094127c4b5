/*
 * Relays HTTP between clients and a service on loopback, and once in its life withholds a reply. A
 * single thread polls the stop pipe, the listener and both sockets of each pair. Client bytes
 * gather in `pending` and go on one whole request at a time, which lets requests be counted;
 * service bytes pass through as they come. The request numbered dropAt on its connection is still
 * forwarded, but when its reply arrives both sockets are closed.
 */
#include "support/reply_dropping_relay.hpp"

#include <arpa/inet.h>
#include <cstdlib>
#include <list>
#include <netinet/in.h>
#include <poll.h>
#include <string_view>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace lumivane::test {
namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr std::string_view kLengthHeader = "\r\ncontent-length:";
constexpr std::size_t kChunk = 16384;

std::size_t declaredLength(std::string_view head) {
  for (std::size_t at = 0; at + kLengthHeader.size() <= head.size(); ++at) {
    if (strncasecmp(head.data() + at, kLengthHeader.data(), kLengthHeader.size()) == 0) {
      return std::strtoull(head.data() + at + kLengthHeader.size(), nullptr, 10);
    }
  }
  return 0;
}

// The length of the first whole request in `bytes` (head and Content-Length body), or 0.
std::size_t wholeRequest(std::string_view bytes) {
  const std::size_t headEnd = bytes.find(kHeadEnd);
  if (headEnd == std::string_view::npos) {
    return 0;
  }
  // The + 2 keeps the line break after the last header, where strtoull stops. A head of 40 bytes
  // with Content-Length 10 needs 40 + 4 + 10 = 54 bytes; with 50 at hand the result is 0.
  const std::size_t total =
      headEnd + kHeadEnd.size() + declaredLength(bytes.substr(0, headEnd + 2));
  return bytes.size() >= total ? total : 0;
}

bool sendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int connectTo(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// One client connection and its own connection to the service.
struct Pair {
  // Takes ownership of both descriptors. Copying is deleted because a copy would close them a
  // second time.
  Pair(int clientFd, int serviceFd) : client(clientFd), service(serviceFd) {}
  Pair(const Pair&) = delete;
  Pair& operator=(const Pair&) = delete;
  ~Pair() {
    close(client);
    close(service);
  }

  int client;
  int service;
  std::string pending; // client bytes not yet forming a whole request
  int requests = 0;
  bool dropping = false; // the reply now due is swallowed
};

// Carries what the client sent on, a whole request at a time; false when the pair is done.
bool fromClient(Pair& pair, int dropAt, bool& dropped) {
  char buffer[kChunk];
  const ssize_t n = read(pair.client, buffer, sizeof buffer);
  if (n <= 0) {
    return false;
  }
  pair.pending.append(buffer, static_cast<std::size_t>(n));
  // One read can bring several requests or part of one. Whole ones are forwarded in turn, and the
  // remainder waits in `pending`. A whole request has at least the 4 bytes of kHeadEnd, so 0 can
  // only mean incomplete.
  while (const std::size_t length = wholeRequest(pair.pending)) {
    // The count belongs to this connection but `dropped` to the whole relay, so a client that
    // retries on a new connection gets its reply.
    if (++pair.requests == dropAt && !dropped) {
      pair.dropping = dropped = true;
    }
    if (!sendAll(pair.service, std::string_view(pair.pending).substr(0, length))) {
      return false;
    }
    pair.pending.erase(0, length);
  }
  return true;
}

// Carries the service's reply back, unless it is the one to swallow.
bool fromService(Pair& pair) {
  char buffer[kChunk];
  const ssize_t n = read(pair.service, buffer, sizeof buffer);
  // Checked after the read, so the pair ends only when the service has answered or closed: the
  // client loses the reply to a request that did reach the service.
  if (n <= 0 || pair.dropping) {
    return false;
  }
  return sendAll(pair.client, std::string_view(buffer, static_cast<std::size_t>(n)));
}

} // namespace

ReplyDroppingRelay::ReplyDroppingRelay(const std::string& service, int dropAt)
    : servicePort_(static_cast<std::uint16_t>(std::stoi(service.substr(service.rfind(':') + 1)))),
      dropAt_(dropAt) {
  thread_ = std::thread([this] { serve(); });
}

ReplyDroppingRelay::~ReplyDroppingRelay() {
  listener_.Stop();
  thread_.join();
}

void ReplyDroppingRelay::serve() {
  // A list, since a Pair can be neither copied nor moved and erasing one must leave the others in
  // place. Leaving serve() closes what remains.
  std::list<Pair> pairs;
  bool dropped = false;
  for (;;) {
    std::vector<pollfd> fds = {{listener_.stopFd(), POLLIN, 0}, {listener_.fd(), POLLIN, 0}};
    for (const Pair& pair : pairs) {
      fds.push_back({pair.client, POLLIN, 0});
      fds.push_back({pair.service, POLLIN, 0});
    }
    // Comparing with 0 also catches hang-ups and errors; for a pair, the read that follows then
    // fails or returns 0 and ends it.
    if (poll(fds.data(), fds.size(), -1) < 0 || fds[0].revents != 0) {
      return;
    }
    // Entries 0 and 1 are the stop pipe and the listener; the first pair has 2 and 3, the next 4
    // and 5. `at` advances even when a pair is erased, as fds still describes the old list.
    std::size_t at = 2;
    for (auto it = pairs.begin(); it != pairs.end(); at += 2) {
      const bool alive = (fds[at].revents == 0 || fromClient(*it, dropAt_, dropped)) &&
                         (fds[at + 1].revents == 0 || fromService(*it));
      it = alive ? std::next(it) : pairs.erase(it);
    }
    // New pairs join after the walk, because they have no entries in this round's fds.
    if (fds[1].revents != 0) {
      const int client = accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
      const int service = client < 0 ? -1 : connectTo(servicePort_);
      if (service >= 0) {
        pairs.emplace_back(client, service);
      } else if (client >= 0) {
        close(client);
      }
    }
  }
}

} // namespace lumivane::test
