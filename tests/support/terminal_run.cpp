/*
 * Runs a program in a session of its own with a pseudo-terminal as controlling terminal, while its
 * stdout and stderr go to separate pipes. The constructor spawns the child; a test then types
 * keys, watches the terminal settings or sends signals, and Finish collects the output and the
 * exit. The object keeps both sides of the terminal open: the master side types and reads the
 * screen, the slave side shows the settings and the unread input the child shares. pid_ is above
 * zero only while there is a child to reap.
 */
#include "support/terminal_run.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace lumivane::test {

namespace {

constexpr int kPollMs = 20;
constexpr std::size_t kChunk = 4096;

void closeFd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
  }
  fd = -1;
}

// Appends what fd has now; false when it reached its end or failed.
bool drain(int fd, Bytes& sink) {
  std::array<char, kChunk> chunk{};
  for (;;) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got > 0) {
      sink.append(chunk.data(), static_cast<std::size_t>(got));
      continue;
    }
    return got < 0 && (errno == EAGAIN || errno == EINTR);
  }
}

std::array<int, 2> pipeFds() {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  return fds;
}

} // namespace

TerminalRun::TerminalRun(const Invocation& invocation, Stdin stdinFrom) {
  if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  ::tcgetattr(slave_, &initial_);
  // Copied at once, because ptsname returns a buffer that a later call may overwrite.
  const std::string terminal = ::ptsname(master_);
  const auto out = pipeFds();
  const auto err = pipeFds();
  const auto in = pipeFds();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In a new session, the first terminal opened becomes the controlling one.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, terminal.c_str(), O_RDWR, 0);
  // The terminal was opened first and is only replaced on descriptor 0, so it remains the
  // controlling terminal and the child can still reach it through /dev/tty.
  if (stdinFrom == Stdin::Pipe) {
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  }
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  if (!invocation.directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, invocation.directory.c_str());
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  // Every signal goes back to its default action, so one that the test program ignores, such as
  // SIGINT, still acts on the child when typed at the terminal.
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argvStrings{invocation.program};
  argvStrings.insert(argvStrings.end(), invocation.args.begin(), invocation.args.end());
  std::vector<std::string> envStrings = EnvironmentFor(invocation);
  std::vector<char*> argv = NullTerminated(argvStrings);
  std::vector<char*> envp = NullTerminated(envStrings);
  const int spawned = ::posix_spawn(&pid_, invocation.program.c_str(), &actions, &attributes,
                                    argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(out[1]);
  ::close(err[1]);
  ::close(in[0]);
  out_ = out[0];
  err_ = err[0];
  in_ = in[1];
  if (spawned != 0) {
    pid_ = -1;
    throw std::runtime_error("spawn " + invocation.program + ": " + std::strerror(spawned));
  }
  if (stdinFrom == Stdin::Pipe) {
    // Small inputs only: they fit in the pipe, so the write cannot stall.
    (void)!::write(in_, invocation.input.data(), invocation.input.size());
  }
  // Ends a piped stdin after the given input. When stdin is the terminal nothing was written, and
  // this just drops the unused end.
  closeFd(in_);
  // drain and Type both depend on EAGAIN from these descriptors to know when to stop or wait.
  for (int fd : {master_, out_, err_}) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
}

TerminalRun::~TerminalRun() {
  // Finish sets pid_ to -1 once it has reaped the child, so a process number that may since belong
  // to another process is not signalled here.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  for (int* fd : {&master_, &slave_, &in_, &out_, &err_}) {
    closeFd(*fd);
  }
}

// Reads through this object's own slave handle. Settings belong to the terminal and not to a
// handle, so changes made by the child show up here.
termios TerminalRun::Settings() const {
  termios settings{};
  ::tcgetattr(slave_, &settings);
  return settings;
}

bool TerminalRun::WaitForEchoOff(std::chrono::milliseconds within) const {
  const auto until = std::chrono::steady_clock::now() + within;
  // The settings are looked at before the clock, so even a zero wait gets one check. With 50 ms
  // the checks fall at about 0, 20, 40 and 60 ms, and the last one gives up if echo is still on.
  while ((Settings().c_lflag & ECHO) != 0) {
    if (std::chrono::steady_clock::now() > until) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  return true;
}

// Bytes written to the master side arrive as keystrokes, so the terminal's current settings decide
// about echo, line editing and control characters. A full input queue is waited out in steps of 20
// ms; any other error drops the remaining keys.
void TerminalRun::Type(std::string_view keys) const {
  while (!keys.empty()) {
    const ssize_t written = ::write(master_, keys.data(), keys.size());
    if (written > 0) {
      keys.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    }
    pollfd room{master_, POLLOUT, 0};
    ::poll(&room, 1, kPollMs);
  }
}

Bytes TerminalRun::PendingInput() const {
  // Out of line mode a line not yet ended can be read too; the settings come back after.
  const termios settings = Settings();
  termios raw = settings;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  // With both values at zero a read returns at once with what is there, or with 0 when the queue
  // is empty, which ends the loop below.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(slave_, TCSANOW, &raw);
  Bytes pending;
  std::array<char, kChunk> chunk{};
  // This takes the bytes out of the queue shared with the child, which will not see them
  // afterwards. For "abc" typed without a line feed, the result is those three bytes.
  for (ssize_t got; (got = ::read(slave_, chunk.data(), chunk.size())) > 0;) {
    pending.append(chunk.data(), static_cast<std::size_t>(got));
  }
  ::tcsetattr(slave_, TCSANOW, &settings);
  return pending;
}

void TerminalRun::Signal(int signal) const {
  ::kill(pid_, signal);
}

TerminalRun::Ending TerminalRun::Finish(std::chrono::milliseconds within) {
  Ending ending;
  const auto until = std::chrono::steady_clock::now() + within;
  int status = 0;
  bool ended = false;
  // Needs both pipes at their end and the child reaped, since output can still sit in a pipe after
  // the exit, and a child can close its streams before it exits.
  while (out_ >= 0 || err_ >= 0 || !ended) {
    // poll ignores negative descriptors, so closed pipes can keep their place in the array. Its
    // result is not needed: it only paces the loop, and each pass tries every open descriptor.
    std::array<pollfd, 3> fds{pollfd{master_, POLLIN, 0}, pollfd{out_, POLLIN, 0},
                              pollfd{err_, POLLIN, 0}};
    ::poll(fds.data(), fds.size(), kPollMs);
    // Emptying the screen on each pass keeps a child that writes much to its terminal from
    // blocking on it.
    drain(master_, ending.screen);
    if (out_ >= 0 && !drain(out_, ending.completion.out)) {
      closeFd(out_);
    }
    if (err_ >= 0 && !drain(err_, ending.completion.err)) {
      closeFd(err_);
    }
    if (!ended && ::waitpid(pid_, &status, WNOHANG) == pid_) {
      ended = true;
      pid_ = -1;
    }
    // Checked after the attempt to reap, so a child that has just ended is not marked as timed
    // out. After the kill the loop goes on, to collect the remaining output and the signal.
    if (!ended && std::chrono::steady_clock::now() > until) {
      ending.completion.timedOut = true;
      ::kill(pid_, SIGKILL);
    }
  }
  // Catches what the child wrote to the terminal between the last drain and its exit.
  drain(master_, ending.screen);
  if (WIFEXITED(status)) {
    ending.completion.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    ending.completion.signal = WTERMSIG(status);
  }
  return ending;
}

// Compares field by field because the structure can contain padding, whose bytes may differ
// between equal settings.
bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_line == b.c_line &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

} // namespace lumivane::test
