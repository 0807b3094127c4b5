/*
 * Runs tinyproxy as a child process on a loopback port, with its configuration, output and log in
 * a temporary folder of its own. The constructor makes the folder and repeats the start a limited
 * number of times; each attempt picks a port, writes the configuration, forks and polls until the
 * port accepts a connection. The child's process id is positive only while there is a child to end
 * and reap, and stopping relies on that. The folder is deleted after the child has ended.
 */
#include "support/tinyproxy.hpp"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace lumivane::test {
namespace {

using namespace std::chrono_literals;

// Another program may take the free port before tinyproxy binds it: then try another one.
constexpr int kAttempts = 5;
// At 10 ms a step this allows 500 polls per attempt; only the sleeps are counted, so the real wait
// is a little longer.
constexpr auto kStartLimit = 5s;
constexpr auto kPollInterval = 10ms;

// Closes its descriptor on every way out of a scope. SOCK_CLOEXEC keeps it from leaking into a
// program started meanwhile.
struct Socket {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ~Socket() {
    if (fd >= 0) {
      close(fd);
    }
  }
};

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  return addr;
}

// A port on 127.0.0.1 that nothing listens on just now.
std::uint16_t freePort() {
  // Binding port 0 makes the kernel choose a port, and getsockname writes that choice into `addr`.
  // The socket closes on return, which frees the port for tinyproxy.
  Socket s;
  sockaddr_in addr = loopback(0);
  socklen_t size = sizeof addr;
  if (s.fd < 0 || bind(s.fd, reinterpret_cast<sockaddr*>(&addr), size) != 0 ||
      getsockname(s.fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
    throw std::runtime_error("tinyproxy: no free port on 127.0.0.1");
  }
  return ntohs(addr.sin_port);
}

// Probes with a real connection that is closed again without sending a request.
bool accepts(std::uint16_t port) {
  Socket s;
  const sockaddr_in addr = loopback(port);
  return s.fd >= 0 && connect(s.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

// Optional directives appear only when asked for: ConnectPorts of {443, 8443} adds two ConnectPort
// lines, an empty list none.
std::string config(const TinyproxyOptions& options, std::uint16_t port,
                   const std::filesystem::path& folder) {
  std::ostringstream text;
  text << "Port " << port << "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 10\nMaxClients 16\n"
       << "LogLevel Warning\nLogFile \"" << (folder / "tinyproxy.log").string() << "\"\n";
  if (!options.BasicAuth.empty()) {
    text << "BasicAuth " << options.BasicAuth << "\n";
  }
  for (std::uint16_t allowed : options.ConnectPorts) {
    text << "ConnectPort " << allowed << "\n";
  }
  return text.str();
}

// A file that cannot be opened reads as empty text, so a log that was never created does no harm
// to the error message.
std::string readAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

} // namespace

Tinyproxy::Tinyproxy(const TinyproxyOptions& options) {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumivane-tinyproxy-XXXXXX");
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("tinyproxy: mkdtemp failed");
  }
  folder_ = pattern;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (start(options)) {
      return;
    }
  }
  // Read before the folder goes. It is removed here because the destructor does not run for a
  // constructor that throws.
  const std::string output = readAll(folder_ / "output") + readAll(folder_ / "tinyproxy.log");
  std::filesystem::remove_all(folder_);
  throw std::runtime_error("tinyproxy did not start: " + output);
}

Tinyproxy::~Tinyproxy() {
  stop();
  // The error_code overload reports failure without throwing, which a destructor must not do.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string Tinyproxy::origin(const std::string& credentials) const {
  return "http://" + (credentials.empty() ? "" : credentials + "@") +
         "127.0.0.1:" + std::to_string(port_);
}

// Returns false when another attempt may help, with no child left behind, and throws when the
// output file or the fork fails.
bool Tinyproxy::start(const TinyproxyOptions& options) {
  port_ = freePort();
  const std::string configFile = (folder_ / "tinyproxy.conf").string();
  // The temporary stream is destroyed at the end of this statement, so the file is written out
  // before the child reads it.
  std::ofstream(configFile) << config(options, port_, folder_);
  const std::string outputFile = (folder_ / "output").string();
  const int output = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (output < 0) {
    throw std::runtime_error("tinyproxy: cannot create " + outputFile);
  }
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls until exec: the test program has threads.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no signal will come; a changed parent id
    // reveals that case.
    if (getppid() != parent) {
      _exit(1);
    }
    // The duplicates do not inherit O_CLOEXEC, so they survive exec while `output` itself is
    // closed by it.
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    // With -d tinyproxy stays in the foreground, so `pid_` is the proxy itself. execlp returns
    // only on failure.
    execlp("tinyproxy", "tinyproxy", "-d", "-c", configFile.c_str(), static_cast<char*>(nullptr));
    constexpr std::string_view kNotRun =
        "cannot run tinyproxy (scripts/install-deps.sh installs it)\n";
    (void)!write(STDERR_FILENO, kNotRun.data(), kNotRun.size());
    _exit(127);
  }
  close(output);
  if (pid_ < 0) {
    throw std::runtime_error("tinyproxy: fork failed");
  }
  for (auto waited = 0ms; waited < kStartLimit; waited += kPollInterval) {
    // WNOHANG yields 0 while the child runs. Once it returns the id the child is reaped, and the
    // id must be forgotten because the system may reuse it.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1; // it has ended, most likely because the port was taken after all
      return false;
    }
    if (accepts(port_)) {
      return true;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  stop();
  return false;
}

// Can be called repeatedly. The guard matters: kill with -1 would signal every process this user
// may signal. The blocking wait leaves no zombie.
void Tinyproxy::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

} // namespace lumivane::test
