// Every local user can read a process's arguments in /proc/PID/cmdline, for as long as it runs:
// a link on the command line must not stay there while the request waits on the service.
#include "e2e/cli_session.hpp"
#include "support/emulator.hpp"

#include <csignal>
#include <thread>

namespace lumivane::e2e {
namespace {

using namespace std::chrono_literals;

// The arguments the process list shows for `pid`, trailing zero bytes dropped.
std::string cmdline(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string shown = text.str();
  shown.erase(shown.find_last_not_of('\0') + 1);
  return shown;
}

class ProcessList : public CliSession {};

TEST_F(ProcessList, ShowsNoLinkWhileTheCommandWaits) {
  if (const std::string emulator = test::Emulator(); !emulator.empty()) {
    GTEST_SKIP() << "the process list shows the arguments of " << emulator
                 << ", which the program it runs cannot reach";
  }
  struct Case {
    std::string apiPath;
    Args args;
  } cases[] = {
      {"/api/v1/secrets/read", {"get", origin() + "/s#" + std::string(43, 'K'), "-o", "out"}},
      {"/api/v1/status/burn", {"status", "--burn", origin() + "/st#" + std::string(22, 'K')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    service().Script(c.apiPath, {.NeverAnswer = true});
    const std::size_t before = service().Requests().size();
    std::string shown;
    cli(c.args, "", {}, {.whileRunning = [&](int pid) {
          // Bounded: once the request is in, the program is past main's start and waits.
          for (int i = 0; i < 3000 && service().Requests().size() == before; ++i) {
            std::this_thread::sleep_for(10ms);
          }
          shown = cmdline(pid);
          ::kill(pid, SIGKILL); // the reply is held until the service stops
        }});
    EXPECT_EQ(service().Requests().size(), before + 1);
    EXPECT_EQ(shown, LUMIVANE_CLI_PATH);
  }
}

} // namespace
} // namespace lumivane::e2e
