#include "service/operations.hpp"
#include "support/loopback.hpp"
#include "support/subprocess.hpp"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace lumivane::test {
namespace {

using namespace std::chrono_literals;

constexpr int kReadTimeoutMs = 10000;

// lumivane-dev-service as a child process whose stdout is read line by line. The destructor
// kills a child that is still running.
class DevService {
public:
  explicit DevService(std::vector<std::string> args) {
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

} // namespace
} // namespace lumivane::test
