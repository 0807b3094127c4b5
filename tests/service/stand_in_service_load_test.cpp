// The stand-in service under load and abuse: what a real service withstands, it must too.

#include "service/operations.hpp"
#include "support/loopback.hpp"
#include "support/pow_challenges.hpp"
#include "support/secret_store.hpp"
#include "support/stand_in_service.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lumivane::test {
namespace {

using namespace std::chrono_literals;

constexpr int kReplyWaitMs = 5000;

// A TCP connection to the service, closed when it goes.
class RawConnection {
public:
  explicit RawConnection(const StandInService& service) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(portOf(service)));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ADD_FAILURE() << "cannot connect to " << service.origin();
    }
  }
  ~RawConnection() { ::close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  void Send(const std::string& bytes) const {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // One reply: its header and as much body as its Content-Length gives; what arrived when the
  // service closes the connection or stays silent for kReplyWaitMs.
  std::string ReceiveReply() const {
    std::string got;
    char buf[4096];
    pollfd p{fd_, POLLIN, 0};
    ssize_t n = 0;
    while (!complete(got) && ::poll(&p, 1, kReplyWaitMs) == 1 &&
           (n = ::recv(fd_, buf, sizeof buf, 0)) > 0) {
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }

  static int portOf(const StandInService& service) {
    return std::stoi(service.origin().substr(service.origin().rfind(':') + 1));
  }

private:
  static bool complete(const std::string& reply) {
    const std::size_t end = reply.find("\r\n\r\n");
    const std::size_t length = reply.find("\r\nContent-Length: ");
    return end != std::string::npos && length != std::string::npos && length < end &&
           reply.size() - end - 4 >= std::stoul(reply.substr(length + 18));
  }

  int fd_;
};

std::string createRequest(std::size_t contentLength) {
  return "POST /api/v1/secrets HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         "Content-Length: " +
         std::to_string(contentLength) + "\r\n\r\n";
}

TEST(StandInServiceLoad, ListensWithABacklogForBursts) {
  StandInService service;
  // ss shows a listening socket's backlog in its Send-Q column.
  const std::string command =
      "ss -ltnH 'sport = :" + std::to_string(RawConnection::portOf(service)) + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> ss(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(ss) << command;
  char state[32] = {};
  int recvQ = -1;
  int backlog = -1;
  ASSERT_EQ(std::fscanf(ss.get(), "%31s %d %d", state, &recvQ, &backlog), 3) << command;
  EXPECT_GE(backlog, kListenBacklog);
}

// Refused from the headers alone: the client has sent none of the body yet.
TEST(StandInServiceLoad, RefusesAnOversizedBodyBeforeReadingIt) {
  StandInService service;
  for (std::size_t length : {kMaxRequestBody + 1, std::size_t{64} << 20}) {
    SCOPED_TRACE(length);
    RawConnection connection(service);
    connection.Send(createRequest(length));
    const std::string reply = connection.ReceiveReply();
    EXPECT_EQ(reply.rfind("HTTP/1.1 413 Payload Too Large\r\n", 0), 0u) << reply;
    EXPECT_TRUE(reply.ends_with("\r\n\r\n{\"error\":\"request body too large\"}")) << reply;
  }
  // Without a length, httplib would read the whole body before it could count it.
  RawConnection chunked(service);
  chunked.Send("POST /api/v1/secrets HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n"
               "\r\n4000000\r\n");
  const std::string refused = chunked.ReceiveReply();
  EXPECT_EQ(refused.rfind("HTTP/1.1 411 Length Required\r\n", 0), 0u) << refused;
  EXPECT_TRUE(refused.ends_with("\r\n\r\n{\"error\":\"length required\"}")) << refused;
  EXPECT_TRUE(service.Requests().empty());
  // A body of the limit itself is read and answered.
  RawConnection connection(service);
  connection.Send(createRequest(kMaxRequestBody) + std::string(kMaxRequestBody, ' '));
  const std::string reply = connection.ReceiveReply();
  EXPECT_EQ(reply.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << reply.substr(0, 200);
  EXPECT_EQ(service.Requests().size(), 1u);
}

// Connections that send nothing, and others that write a header a byte at a time for as long
// as the test runs, each hold a worker; a client beside them is still answered.
TEST(StandInServiceLoad, IdleAndSlowConnectionsDoNotStarveOthers) {
  constexpr int kIdle = 100;
  constexpr int kSlow = 30;
  Loopback lo;
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < kIdle; ++i) {
    idle.push_back(std::make_unique<RawConnection>(lo.service));
  }
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(std::make_unique<RawConnection>(lo.service));
  }
  std::atomic<bool> done = false;
  std::thread trickle([&] {
    const std::string header = "POST /api/v1/secrets HTTP/1.1\r\nX-Slow: " + std::string(1000, 'a');
    for (std::size_t at = 0; !done && at < header.size(); ++at) {
      for (const auto& connection : slow) {
        connection->Send(header.substr(at, 1));
      }
      std::this_thread::sleep_for(200ms);
    }
  });
  for (int round = 0; round < 3; ++round) {
    auto sent = lo.client.Send(Deadline::After(5s), "x", {.TTL = 1h, .Views = 1});
    EXPECT_TRUE(sent) << ErrorText(sent);
  }
  done = true;
  trickle.join();
}

// Every request without a proof of work is answered with a fresh challenge; a client that never
// answers them must not grow the service's memory with each one.
TEST(StandInServiceLoad, ForgetsTheOldestOfTooManyUnansweredChallenges) {
  PowChallenges challenges;
  const std::string oldest = challenges.Issue();
  const std::string kept = challenges.Issue();
  for (std::size_t i = 2; i < kMaxOutstandingChallenges; ++i) {
    challenges.Issue();
  }
  const std::string newest = challenges.Issue();
  EXPECT_FALSE(challenges.Redeem(oldest + ".0", 0));
  EXPECT_TRUE(challenges.Redeem(kept + ".0", 0));
  EXPECT_TRUE(challenges.Redeem(newest + ".0", 0));
}

// Secrets that nobody opens must not stay in memory once their lifetime has passed, however long
// the service runs.
TEST(StandInServiceLoad, DropsExpiredSecretsThatNobodyOpened) {
  const auto start = std::chrono::system_clock::time_point(1'800'000'000s);
  SecretStore store({}, [start] { return start; });
  auto create = [&store](const std::string& id, int ttl) {
    return store
        .Create(
            {{"id", id}, {"ciphertext", "c"}, {"iv", "i"}, {"max_views", 1}, {"ttl_seconds", ttl}})
        .Status;
  };
  ASSERT_EQ(create("short-1", 300), 201);
  ASSERT_EQ(create("long", 3600), 201);
  ASSERT_EQ(create("short-2", 300), 201);
  store.AdvanceClock(300s);
  ASSERT_EQ(create("new", 300), 201);
  EXPECT_EQ(store.Count(), 2u);
}

} // namespace
} // namespace lumivane::test
