/*
 * Drives a real interactive bash through the tmux command line. Each operation runs tmux once
 * against a private socket in the scratch folder, so other tmux servers are not touched. Keys
 * sends input, Screen captures the visible pane, and WaitFor polls Screen until a text shows up.
 */
#include "support/shell_in_tmux.hpp"

#include "support/subprocess.hpp"

#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace lumivane::test {

namespace {

constexpr char kTmux[] = "/usr/bin/tmux";
constexpr auto kPoll = std::chrono::milliseconds(50);
constexpr int kColumns = 250; // wide enough that no command line wraps
constexpr int kRows = 50;

// Overlapping matches count too: "aa" occurs twice in "aaa".
int occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Throws when tmux cannot be run or exits non-zero, so Keys, Screen and WaitFor throw once the
// server is gone.
Completion runTmux(const std::vector<std::string>& args) {
  auto done = RunProgram({.program = kTmux, .args = args});
  if (!done || done->exitStatus != 0) {
    throw std::runtime_error("tmux failed" + (done ? ": " + std::string(done->err) : ""));
  }
  return *done;
}

} // namespace

bool ShellInTmux::Available() {
  return ::access(kTmux, X_OK) == 0;
}

ShellInTmux::ShellInTmux(const std::string& directory) : socket_(folder_.path("socket")) {
  // tmux hands this single string to a shell, so the quotes keep the prompt's trailing space.
  const std::string shell = "env -i PATH=/usr/bin:/bin HOME=" + folder_.root().string() +
                            " TERM=screen TZ=UTC 'PS1=$ ' HISTFILE=/dev/null"
                            " bash --norc --noprofile -i";
  runTmux({"-S", socket_, "-f", "/dev/null", "new-session", "-d", "-x", std::to_string(kColumns),
           "-y", std::to_string(kRows), "-c", directory, shell});
}

// Calls RunProgram directly, since runTmux would throw from the destructor if the server had
// already exited.
ShellInTmux::~ShellInTmux() {
  // This server only: its own socket.
  (void)RunProgram({.program = kTmux, .args = {"-S", socket_, "kill-server"}});
}

// -S is an option of tmux itself and must precede the subcommand.
std::vector<std::string> ShellInTmux::withSocket(std::vector<std::string> args) const {
  args.insert(args.begin(), {"-S", socket_});
  return args;
}

void ShellInTmux::Keys(const std::vector<std::string>& keys) const {
  std::vector<std::string> args = {"send-keys", "-t", "0"};
  args.insert(args.end(), keys.begin(), keys.end());
  runTmux(withSocket(args));
}

std::string ShellInTmux::Screen() const {
  return runTmux(withSocket({"capture-pane", "-p", "-t", "0"})).out;
}

// Only the visible screen counts, including the echo of typed commands; text that scrolled off is
// lost. The screen is checked at least once, even when within is zero.
bool ShellInTmux::WaitFor(const std::string& text, int times,
                          std::chrono::milliseconds within) const {
  const auto until = std::chrono::steady_clock::now() + within;
  while (occurrences(Screen(), text) < times) {
    if (std::chrono::steady_clock::now() > until) {
      return false;
    }
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

} // namespace lumivane::test
