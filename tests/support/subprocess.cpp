/*
 * Spawns a child program with redirected standard streams, feeds it input while collecting its
 * output, then reaps it and reports how it ended. RunProgram makes the pipes or pseudo-terminal
 * first, lists the redirections as spawn actions, spawns, and closes its own copies of the child's
 * ends before exchange moves the data against a deadline. Small owner types release descriptors,
 * spawn settings, the signal mask and the file-size limit, on early returns as well.
 * EnvironmentFor and NullTerminated build the arrays for the spawn call and also serve the
 * terminal runner.
 */
#include "support/subprocess.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace lumivane::test {

namespace {

constexpr std::size_t kReadChunk = 65536;

// Takes the error number as an argument because posix_spawn returns its error, while the other
// calls here leave theirs in errno.
std::unexpected<Error> failure(const std::string& what, int errnum) {
  return Fail(what + ": " + std::system_category().message(errnum));
}

// Owns a file descriptor.
class UniqueFd {
public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  // The source is left at -1, so its destructor closes nothing and the descriptor keeps a single
  // owner.
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Can be called repeatedly: after the first close fd_ is -1, which also makes the object test
  // false, and exchange relies on that to drop finished streams.
  void reset() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = -1;
  }

private:
  int fd_ = -1;
};

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// Both ends are close-on-exec, so the child keeps only the copies that the dup2 actions place on
// 0, 1 and 2. A stray write end left in the child would delay the end of input on its own stdin.
Result<Pipe> makePipe() {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
    return failure("pipe", errno);
  }
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// A pseudo-terminal as a pipe: `read` is the terminal, `write` a second handle on its other
// side. `held` keeps that side open until the caller is done: closing it would hang up the
// terminal, which reads as the end of input.
Result<Pipe> makeTerminal(UniqueFd& held) {
  held = UniqueFd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!held) {
    return failure("posix_openpt", errno);
  }
  std::array<char, 128> name{};
  if (::grantpt(held.get()) != 0 || ::unlockpt(held.get()) != 0 ||
      ::ptsname_r(held.get(), name.data(), name.size()) != 0) {
    return failure("pseudo-terminal", errno);
  }
  UniqueFd terminal(::open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  // The duplicate lets exchange close its writing handle after the last byte while `held` still
  // keeps the terminal from hanging up.
  UniqueFd other(::fcntl(held.get(), F_DUPFD_CLOEXEC, 0));
  if (!terminal || !other) {
    return failure("pseudo-terminal", errno);
  }
  return Pipe{std::move(terminal), std::move(other)};
}

void setNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Blocks SIGPIPE on this thread while the child's stdin is written, so that a child that exits
// without reading gives EPIPE instead of ending the test program; a SIGPIPE raised meanwhile
// is taken off again before the old mask returns.
class SigpipeGuard {
public:
  SigpipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;
  ~SigpipeGuard() {
    if (sigismember(&old_, SIGPIPE) == 0) {
      const timespec now{};
      // The zero timeout makes this a poll: it takes a pending SIGPIPE and otherwise returns at
      // once. If the caller had SIGPIPE blocked already, the loop is skipped and a pending signal
      // stays for the caller.
      while (sigtimedwait(&pipe_, nullptr, &now) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

private:
  sigset_t pipe_{};
  sigset_t old_{};
};

class SpawnActions {
public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

private:
  posix_spawn_file_actions_t actions_{};
};

class SpawnAttributes {
public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  posix_spawnattr_t* get() { return &attributes_; }

private:
  posix_spawnattr_t attributes_{};
};

// Lowers this process's file-size limit while the child is spawned, which inherits it:
// posix_spawn has no way to set a limit in the child alone.
class FileSizeLimitForChild {
public:
  explicit FileSizeLimitForChild(std::optional<std::uint64_t> limit) {
    if (!limit) {
      return;
    }
    if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0) {
      error_ = errno;
      return;
    }
    rlimit lowered = saved_;
    // Only the soft limit changes. The hard limit stays as it was, so the destructor can raise the
    // soft one back without privileges. A limit above the hard one makes setrlimit fail, which
    // error() reports.
    lowered.rlim_cur = static_cast<rlim_t>(*limit);
    if (::setrlimit(RLIMIT_FSIZE, &lowered) != 0) {
      error_ = errno;
      return;
    }
    lowered_ = true;
  }
  FileSizeLimitForChild(const FileSizeLimitForChild&) = delete;
  FileSizeLimitForChild& operator=(const FileSizeLimitForChild&) = delete;
  ~FileSizeLimitForChild() {
    if (lowered_) {
      ::setrlimit(RLIMIT_FSIZE, &saved_);
    }
  }
  int error() const { return error_; } // 0 when the limit is in place or none was asked for

private:
  rlimit saved_{};
  // Set only after the limit really changed, so the destructor does not write back a saved_ that
  // getrlimit failed to fill.
  bool lowered_ = false;
  int error_ = 0;
};

// Feeds stdin and drains stdout and stderr together, so that no pipe fills up and stalls the
// child. Returns false when the time ran out.
bool exchange(UniqueFd& in, UniqueFd& out, UniqueFd& err, BytesView input, Completion& done,
              std::chrono::steady_clock::time_point until) {
  std::array<char, kReadChunk> chunk{};
  // Runs until both outputs have closed; input still unwritten does not keep the loop going.
  while (out || err) {
    std::array<pollfd, 3> fds{};
    nfds_t count = 0;
    // Closed streams are left out and the rest packed to the front, so an index does not tell
    // which stream it is. With `in` closed, fds[0] is stdout; the loop below therefore compares
    // descriptors.
    auto watch = [&](const UniqueFd& fd, short events) {
      if (fd) {
        fds[count++] = pollfd{fd.get(), events, 0};
      }
    };
    watch(in, POLLOUT);
    watch(out, POLLIN);
    watch(err, POLLIN);
    // Recomputed on each pass, so interruptions and partial transfers do not extend the deadline.
    // The cast drops fractions: with 0.9 ms left the count is 0 and the time is up.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return false;
    }
    if (::poll(fds.data(), count, static_cast<int>(left.count())) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) {
        continue;
      }
      if (fds[i].fd == in.get()) {
        // A write may take only part of the input. If a pipe accepts 65536 of 100000 bytes, the
        // view shrinks to 34464 and the next pass goes on from there.
        const ssize_t written = ::write(in.get(), input.data(), input.size());
        if (written < 0 && errno != EAGAIN && errno != EINTR) {
          in.reset(); // the child closed its stdin: the rest is not wanted
        } else if (written > 0) {
          input.remove_prefix(static_cast<std::size_t>(written));
        }
        // Closing right after the last byte is what gives a child reading from a pipe its end of
        // input.
        if (input.empty()) {
          in.reset();
        }
        continue;
      }
      UniqueFd& source = fds[i].fd == out.get() ? out : err;
      Bytes& sink = fds[i].fd == out.get() ? done.out : done.err;
      const ssize_t got = ::read(source.get(), chunk.data(), chunk.size());
      // Bytes are appended in arrival order. Zero means that the last write end has closed, and a
      // lasting error ends the stream too; EAGAIN and EINTR leave it open for the next pass.
      if (got > 0) {
        sink.append(chunk.data(), static_cast<std::size_t>(got));
      } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        source.reset();
      }
    }
  }
  return true;
}

} // namespace

// The pointers refer to the strings' own storage, so the vector must outlive the result and stay
// unchanged while it is in use. Two strings give three entries, the last one null.
std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) {
    out.push_back(s.data());
  }
  out.push_back(nullptr);
  return out;
}

std::vector<std::string> EnvironmentFor(const Invocation& invocation) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // The name ends at the first '=', so "A=b=c" has the name "A"; an entry without '=' counts as
    // a name in full.
    const std::string name(text.substr(0, text.find('=')));
    const bool unset = std::find(invocation.unsetEnv.begin(), invocation.unsetEnv.end(), name) !=
                       invocation.unsetEnv.end();
    // Inherited entries that setEnv replaces are skipped here, so the name does not appear twice
    // once the new value is appended. A name in both unsetEnv and setEnv ends up set.
    if (!unset && !invocation.setEnv.contains(name)) {
      entries.emplace_back(text);
    }
  }
  for (const auto& [name, value] : invocation.setEnv) {
    entries.push_back(name + "=" + value);
  }
  return entries;
}

Result<Completion> RunProgram(const Invocation& invocation) {
  // Declared before the pipes and held until the function returns, which is after the child has
  // been reaped. Stays empty when stdin is a pipe.
  UniqueFd terminal;
  auto in = invocation.terminalInput ? makeTerminal(terminal) : makePipe();
  auto out = makePipe();
  auto err = makePipe();
  if (!in || !out || !err) {
    return std::unexpected(!in ? in.error() : !out ? out.error() : err.error());
  }

  // The child carries out these actions in the order they are added, so the later ones act on the
  // descriptors the dup2 calls have put in place.
  SpawnActions actions;
  posix_spawn_file_actions_adddup2(actions.get(), in->read.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), out->write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), err->write.get(), STDERR_FILENO);
  // Replaces the pipe on descriptor 1. The file must exist, since O_CREAT is not given, and a
  // relative path starts from the caller's directory because the change of directory comes later.
  // The stdout pipe then ends without data.
  if (!invocation.stdoutFile.empty()) {
    posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, invocation.stdoutFile.c_str(),
                                     O_WRONLY, 0);
  }
  // Comes after the redirections: closing 1 earlier would be undone by the dup2 onto it.
  for (int fd : invocation.closedFds) {
    posix_spawn_file_actions_addclose(actions.get(), fd);
  }
  if (!invocation.directory.empty()) {
    posix_spawn_file_actions_addchdir_np(actions.get(), invocation.directory.c_str());
  }
  // The child starts with default signal handling whatever this process blocks or ignores.
  SpawnAttributes attributes;
  sigset_t none;
  // The empty mask matters here because SigpipeGuard blocks SIGPIPE before the spawn and a child
  // inherits the mask of the spawning thread.
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  // With the default action, a child that writes past fileSizeLimit is ended by SIGXFSZ; an
  // ignored signal would stay ignored across exec.
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigmask(attributes.get(), &none);
  posix_spawnattr_setsigdefault(attributes.get(), &defaults);
  posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argvStrings{invocation.program};
  argvStrings.insert(argvStrings.end(), invocation.args.begin(), invocation.args.end());
  std::vector<std::string> envStrings = EnvironmentFor(invocation);
  std::vector<char*> argv = NullTerminated(argvStrings);
  std::vector<char*> envp = NullTerminated(envStrings);

  const SigpipeGuard guard;
  pid_t pid = 0;
  // The inner scope restores this process's own file-size limit as soon as the spawn returns.
  int spawned = 0;
  {
    const FileSizeLimitForChild limit(invocation.fileSizeLimit);
    if (limit.error() != 0) {
      return failure("setrlimit", limit.error());
    }
    spawned = posix_spawn(&pid, invocation.program.c_str(), actions.get(), attributes.get(),
                          argv.data(), envp.data());
  }
  if (spawned != 0) {
    return failure("spawn " + invocation.program, spawned);
  }
  // Closes this process's copies of the child's ends. While it held the write ends, stdout and
  // stderr would never reach their end, and with the stdin read end open a write could not give
  // EPIPE.
  in->read.reset();
  out->write.reset();
  err->write.reset();
  // For pipes this affects this process's ends alone; the child's ends stay blocking, as programs
  // expect.
  setNonBlocking(in->write.get());
  setNonBlocking(out->read.get());
  setNonBlocking(err->read.get());
  if (invocation.input.empty()) {
    in->write.reset();
  }
  if (invocation.whileRunning) {
    invocation.whileRunning(pid);
  }

  Completion done;
  // The clock starts after whileRunning has returned, so time spent in that callback is not taken
  // from the timeout.
  const auto until = std::chrono::steady_clock::now() + invocation.timeout;
  if (!exchange(in->write, out->read, err->read, invocation.input, done, until)) {
    done.timedOut = true;
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  // Reaps the child after a kill too, so no zombie remains; an interrupted wait is repeated.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    done.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    done.signal = WTERMSIG(status);
  }
  return done;
}

} // namespace lumivane::test
