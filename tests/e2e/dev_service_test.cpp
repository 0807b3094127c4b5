#include "envelope/link.hpp"
#include "service/operations.hpp"
#include "support/emulator.hpp"
#include "support/loopback.hpp"
#include "support/scratch_folder.hpp"
#include "support/subprocess.hpp"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace lumivane::test {
namespace {

using namespace std::chrono_literals;

constexpr int kReadTimeoutMs = 10000;

// lumivane-dev-service as a child process whose stdout is read line by line, its stderr going
// to errPath when one is given. The destructor kills a child that is still running.
class DevService {
public:
  explicit DevService(std::vector<std::string> args, const std::string& errPath = "") {
    args.insert(args.begin(), LUMIVANE_DEV_SERVICE_PATH);
    std::vector<char*> argv;
    for (std::string& arg : args) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) {
      throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    if (!errPath.empty()) {
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    out_ = out[0];
    if (rc != 0) {
      close(out_);
      throw std::runtime_error("cannot start " + args[0]);
    }
  }
  ~DevService() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }
  DevService(const DevService&) = delete;
  DevService& operator=(const DevService&) = delete;

  // The next line of stdout without its "\n"; what came when it ended or fell silent.
  std::string ReadLine() {
    std::string line;
    char c = 0;
    pollfd p{out_, POLLIN, 0};
    while (poll(&p, 1, kReadTimeoutMs) == 1 && read(out_, &c, 1) == 1 && c != '\n') {
      line += c;
    }
    return line;
  }

  pid_t pid() const { return pid_; }

  // Sends the signal and waits for the end: the exit status, or -1 for a signal or no end.
  int Stop(int signal) {
    kill(pid_, signal);
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(10ms)) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -1;
  }

private:
  pid_t pid_ = -1;
  int out_ = -1;
};

TEST(DevService, PrintsItsOriginAnswersACreateAndStopsOnSignal) {
  struct Case {
    std::vector<std::string> args;
    int signal;
    const char* scheme;
  } cases[] = {
      {{}, SIGTERM, "http"},
      {{"--tls", "--port", "0"}, SIGTERM, "https"},
      {{"--pow-bits", "4"}, SIGINT, "http"},
      {{"--port=0", "--pow-bits=4"}, SIGTERM, "http"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scheme + std::string(" ") + std::to_string(c.args.size()));
    DevService service(c.args);
    const std::string origin = service.ReadLine();
    ASSERT_TRUE(std::regex_match(
        origin, std::regex(c.scheme + std::string("://127\\.0\\.0\\.1:[1-9][0-9]*"))))
        << origin;
    std::string certFile;
    if (c.scheme == std::string("https")) {
      const std::string line = service.ReadLine();
      ASSERT_EQ(line.rfind("SSL_CERT_FILE=", 0), 0u) << line;
      certFile = line.substr(line.find('=') + 1);
    }
    {
      std::optional<ScopedEnv> trust;
      if (!certFile.empty()) {
        trust.emplace("SSL_CERT_FILE", certFile);
      }
      auto sent = NewClient(origin).Send(Deadline::After(10s), "x", {.TTL = 1h, .Views = 1});
      ASSERT_TRUE(sent) << ErrorText(sent);
      EXPECT_EQ(sent->Link.rfind(origin + "/s#", 0), 0u) << sent->Link;
    }
    EXPECT_EQ(service.Stop(c.signal), 0);
    if (!certFile.empty()) {
      EXPECT_FALSE(std::filesystem::exists(certFile)); // the stop ran the destructors
    }
  }
}

TEST(DevService, RefusesAPortThatAnotherListenerHolds) {
  DevService first({});
  const std::string origin = first.ReadLine();
  const std::string port = origin.substr(origin.rfind(':') + 1);
  ASSERT_FALSE(port.empty()) << origin;
  // A second service on the same port would share its requests, and secrets would vanish.
  auto second = RunProgram({.program = LUMIVANE_DEV_SERVICE_PATH,
                            .args = {"--port", port},
                            .timeout = std::chrono::milliseconds(10000)});
  ASSERT_TRUE(second) << ErrorText(second);
  EXPECT_EQ(second->exitStatus, 1);
  EXPECT_EQ(second->out, "");
  EXPECT_EQ(second->err, "lumivane-dev-service: cannot listen on 127.0.0.1:" + port +
                             ": Address already in use\n");
  auto sent = NewClient(origin).Send(Deadline::After(10s), "x", {.TTL = 1h, .Views = 1});
  EXPECT_TRUE(sent) << ErrorText(sent);
  EXPECT_EQ(first.Stop(SIGTERM), 0);
}

// One line a request, with what it asked for and what it got, never a body: the demo shows
// with it that the key stays with the client.
TEST(DevService, LogsEachRequestWithoutItsBody) {
  ScratchFolder folder;
  const std::string log = folder.path("service.err");
  DevService service({"--log"}, log);
  const std::string origin = service.ReadLine();
  Client client = NewClient(origin);
  auto sent = client.Send(Deadline::After(10s), "the secret", {.TTL = 1h, .Views = 1});
  ASSERT_TRUE(sent) << ErrorText(sent);
  auto link = ParseLink(sent->Link);
  ASSERT_TRUE(link) << ErrorText(link);
  EXPECT_TRUE(client.Get(Deadline::After(10s), "", *link).outcome);
  EXPECT_FALSE(client.Get(Deadline::After(10s), "", *link).outcome);
  EXPECT_FALSE(client.Send(Deadline::After(10s), "x", {.TTL = 1min, .Views = 1}));
  ASSERT_EQ(service.Stop(SIGTERM), 0);

  const std::string written = folder.read("service.err");
  EXPECT_TRUE(
      std::regex_match(written, std::regex("POST /api/v1/secrets 201 \\([0-9]+ bytes\\)\n"
                                           "POST /api/v1/secrets/read 200 \\(31 bytes\\)\n"
                                           "POST /api/v1/secrets/read 404 \\(31 bytes\\)\n"
                                           "POST /api/v1/secrets 400 \\([0-9]+ bytes\\)\n")))
      << written;
  const std::string fragment = sent->Link.substr(sent->Link.find('#') + 1);
  EXPECT_EQ(written.find(fragment), std::string::npos);
}

// Sends one request with a body of that many bytes and reads the reply to its end.
void postAndDrain(int port, const std::string& path, const std::string& body) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string request = "POST " + path +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                              "Content-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
  ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  char buf[4096];
  while (::recv(fd, buf, sizeof buf, 0) > 0) {
  }
  ::close(fd);
}

// The resident memory of a process, in bytes.
std::size_t residentBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::stoul(line.substr(6)) * 1024;
    }
  }
  return 0;
}

// A service that runs for days keeps nothing of the requests it answered.
TEST(DevService, KeepsNoRequestOnceAnswered) {
  if (const std::string emulator = Emulator(); !emulator.empty()) {
    GTEST_SKIP() << "/proc shows the resident memory of " << emulator
                 << ", its translated code included, not the service's alone";
  }
  constexpr std::size_t kBody = 512 * 1024;
  constexpr int kRequests = 200; // 100 MiB in all
  // AddressSanitizer would hold every freed body in its quarantine.
  const char* asan = std::getenv("ASAN_OPTIONS");
  ScopedEnv noQuarantine("ASAN_OPTIONS", std::string(asan ? asan : "") + ":quarantine_size_mb=0");
  DevService service({});
  const std::string origin = service.ReadLine();
  const int port = std::stoi(origin.substr(origin.rfind(':') + 1));
  // An unknown id: the read is answered 404 and the store keeps nothing either.
  const std::string body = R"({"id":"unknown","pad":")" + std::string(kBody, 'a') + "\"}";
  postAndDrain(port, "/api/v1/secrets/read", body);
  const std::size_t before = residentBytes(service.pid());
  for (int i = 0; i < kRequests; ++i) {
    postAndDrain(port, "/api/v1/secrets/read", body);
  }
  const std::size_t after = residentBytes(service.pid());
  EXPECT_LT(after, before + 20 * kBody) << before << " bytes before, " << after << " after";
  EXPECT_EQ(service.Stop(SIGTERM), 0);
}

} // namespace
} // namespace lumivane::test
