// The environment of a process stays readable in /proc/PID/environ for as long as it runs:
// a passphrase given there is overwritten once the program has its copy.
#include "e2e/cli_session.hpp"
#include "support/emulator.hpp"
#include "support/terminal_run.hpp"

#include <csignal>
#include <thread>
#include <unistd.h>

namespace lumivane::e2e {
namespace {

using namespace std::chrono_literals;

// Searched for as one piece in the environment, so it has to be text that no other variable holds.
const std::string kPassphrase = "passphrase-MARKER-5be1";

// Entries keep the zero bytes between them, which std::string carries along. A file that cannot be
// opened gives an empty string and not an error.
std::string environmentOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

class PassphraseEnvironment : public CliSession {};

TEST_F(PassphraseEnvironment, IsOverwrittenWhileTheRequestWaits) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "the program makes itself non-dumpable: only root may read its environment";
  }
  if (const std::string emulator = test::Emulator(); !emulator.empty()) {
    GTEST_SKIP() << "/proc shows the environment of " << emulator
                 << ", which the program it runs cannot reach";
  }
  // Without a reply the program stays alive in its request, which leaves time to read its
  // environment.
  service().Script("/api/v1/secrets", {.NeverAnswer = true});
  test::TerminalRun run({.program = LUMIVANE_CLI_PATH,
                         .args = {"send", "--server", origin()},
                         .input = "x",
                         .setEnv = {{"LUMIVANE_PASSPHRASE", kPassphrase}},
                         .unsetEnv = kClearedVariables},
                        test::TerminalRun::Stdin::Pipe);
  // Waits for the request at most 10 seconds, looking every 10 ms. Its arrival shows that the
  // program has started and come as far as sending.
  for (auto until = std::chrono::steady_clock::now() + 10s;
       service().Requests().empty() && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(service().Requests().size(), 1u);
  const std::string environment = environmentOf(run.Pid());
  // The name must still be there: an empty or foreign environment would pass the next check
  // without proving anything.
  EXPECT_TRUE(environment.contains("LUMIVANE_PASSPHRASE=")) << "not the program's environment";
  EXPECT_FALSE(environment.contains(kPassphrase));
  // The reply is held back, so the signal is what ends the program.
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Finish(10s).completion.signal, SIGTERM);
}

} // namespace
} // namespace lumivane::e2e
