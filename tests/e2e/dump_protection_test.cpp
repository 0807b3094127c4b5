// A running program keeps what it holds to itself: no core file, and no other process of its
// user may trace it or read its memory. Checked through /proc of a `get` that waits for the
// service's answer, long past the program's start.
#include "e2e/cli_session.hpp"

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace lumivane::e2e {
namespace {

constexpr uid_t kNobody = 65534;
constexpr auto kPatience = std::chrono::seconds(30);

// The rest of the first line of /proc/PID/NAME that starts with `label`, or "" without one.
std::string procField(pid_t pid, const std::string& name, const std::string& label) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
  for (std::string line; std::getline(file, line);) {
    if (line.starts_with(label)) {
      return line.substr(label.size());
    }
  }
  return "";
}

// The first `count` blank-separated words of text.
std::vector<std::string> words(const std::string& text, std::size_t count) {
  std::istringstream in(text);
  std::vector<std::string> found;
  for (std::string word; found.size() < count && in >> word;) {
    found.push_back(word);
  }
  return found;
}

bool waitForRead(const test::StandInService& service) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < until) {
    for (const auto& request : service.Requests()) {
      if (request.Path == "/api/v1/secrets/read") {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(DumpProtection, RunningProgramIsNotDumpableAndWritesNoCore) {
  auto service = std::make_unique<test::StandInService>();
  service->Script("/api/v1/secrets/read", {.NeverAnswer = true});
  const std::string link = service->origin() + "/s#" + std::string(43, 'A');

  // "-o /dev/null": no file is prepared in the current folder, which nobody may not write to.
  // A non-dumpable process's /proc files belong to root instead of its user. Root may trace
  // anything anyway, so a test running as root starts the program as nobody.
  const bool root = ::geteuid() == 0;
  const uid_t user = root ? kNobody : ::geteuid();
  test::Invocation invocation{.program = LUMIVANE_CLI_PATH,
                              .args = {"get", link, "-o", "/dev/null"},
                              .unsetEnv = kClearedVariables,
                              .timeout = 2 * kPatience};
  if (root) {
    invocation.program = "/usr/bin/setpriv";
    invocation.args = {"--reuid=" + std::to_string(kNobody),
                       "--regid=" + std::to_string(kNobody),
                       "--clear-groups",
                       LUMIVANE_CLI_PATH,
                       "get",
                       link,
                       "-o",
                       "/dev/null"};
  }
  std::promise<pid_t> started;
  std::future<pid_t> pid = started.get_future();
  invocation.whileRunning = [&started](int child) { started.set_value(child); };
  auto run = std::async(std::launch::async, [&invocation] { return test::RunProgram(invocation); });

  // No ASSERT until the service has gone: the program waits on it, and `run` on the program.
  std::string coreLimit;
  std::string uids;
  struct stat owner {};
  owner.st_uid = user;
  if (pid.wait_for(kPatience) == std::future_status::ready && waitForRead(*service)) {
    const pid_t child = pid.get();
    coreLimit = procField(child, "limits", "Max core file size");
    uids = procField(child, "status", "Uid:");
    EXPECT_EQ(::stat(("/proc/" + std::to_string(child) + "/status").c_str(), &owner), 0);
  } else {
    ADD_FAILURE() << "the program did not start or never asked for the secret";
  }
  service.reset();
  const auto done = run.get();
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(done->exitStatus, 1) << done->err;

  EXPECT_EQ(words(coreLimit, 2), (std::vector<std::string>{"0", "0"})) << coreLimit;
  // The program runs as `user`, yet its files are root's.
  EXPECT_EQ(words(uids, 1), std::vector<std::string>{std::to_string(user)}) << uids;
  EXPECT_EQ(owner.st_uid, 0U);
}

} // namespace
} // namespace lumivane::e2e
