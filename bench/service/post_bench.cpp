// One loopback exchange against the stand-in service, a new Client (and so a new connection)
// every time, beside the same POST made by the curl program as a whole process.

#include "service/exchange.hpp"
#include "support/stand_in_service.hpp"

#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace lumivane {
namespace {

using namespace std::chrono_literals;

// A read of an identifier the service does not hold: a whole round trip with a JSON reply
// (404 {"error":"secret not found"}) that changes nothing on the service.
constexpr const char* kPath = "/api/v1/secrets/read";
constexpr const char* kId = "AAAAAAAAAAAAAAAAAAAAAA";
constexpr long kNotFound = 404;

test::StandInService& service() {
  static test::StandInService instance;
  return instance;
}

void BM_ClientNewAndPost(benchmark::State& state) {
  const std::string origin = service().origin();
  const JsonRequest body = {{"id", kId}};
  for (auto _ : state) {
    auto client = Client::New(origin);
    if (!client) {
      state.SkipWithError(client.error().message().c_str());
      return;
    }
    PostResult posted = client->post(Deadline::After(10s), kPath, body, nullptr);
    if (posted.status != kNotFound) {
      state.SkipWithError("unexpected reply");
      return;
    }
  }
}
BENCHMARK(BM_ClientNewAndPost)->Unit(benchmark::kMicrosecond);

// curl with the request's own headers, output to /dev/null; its exit status must be 0.
void BM_CurlCommand(benchmark::State& state) {
  const std::string url = service().origin() + kPath;
  const std::string body = std::string(R"({"id":")") + kId + "\"}";
  std::vector<std::string> args = {"curl",
                                   "-s",
                                   "-o",
                                   "/dev/null",
                                   "--compressed",
                                   "-H",
                                   "Accept:",
                                   "-H",
                                   "Content-Type: application/json",
                                   "-H",
                                   "User-Agent: lumivane-cli",
                                   "--data-binary",
                                   body,
                                   url};
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("cannot run curl");
      break;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("curl failed");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}
BENCHMARK(BM_CurlCommand)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace lumivane
