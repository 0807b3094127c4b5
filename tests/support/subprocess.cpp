#include "support/subprocess.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace lumivane::test {

namespace {

constexpr std::size_t kReadChunk = 65536;

std::unexpected<Error> failure(const std::string& what, int errnum) {
  return Fail(what + ": " + std::system_category().message(errnum));
}

// Owns a file descriptor.
class UniqueFd {
public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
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

Result<Pipe> makePipe() {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
    return failure("pipe", errno);
  }
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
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

std::vector<std::string> environmentFor(const Invocation& invocation) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string name(text.substr(0, text.find('=')));
    const bool unset = std::find(invocation.unsetEnv.begin(), invocation.unsetEnv.end(), name) !=
                       invocation.unsetEnv.end();
    if (!unset && !invocation.setEnv.contains(name)) {
      entries.emplace_back(text);
    }
  }
  for (const auto& [name, value] : invocation.setEnv) {
    entries.push_back(name + "=" + value);
  }
  return entries;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) {
    out.push_back(s.data());
  }
  out.push_back(nullptr);
  return out;
}

// Feeds stdin and drains stdout and stderr together, so that no pipe fills up and stalls the
// child. Returns false when the time ran out.
bool exchange(UniqueFd& in, UniqueFd& out, UniqueFd& err, BytesView input, Completion& done,
              std::chrono::steady_clock::time_point until) {
  std::array<char, kReadChunk> chunk{};
  while (out || err) {
    std::array<pollfd, 3> fds{};
    nfds_t count = 0;
    auto watch = [&](const UniqueFd& fd, short events) {
      if (fd) {
        fds[count++] = pollfd{fd.get(), events, 0};
      }
    };
    watch(in, POLLOUT);
    watch(out, POLLIN);
    watch(err, POLLIN);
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
        const ssize_t written = ::write(in.get(), input.data(), input.size());
        if (written < 0 && errno != EAGAIN && errno != EINTR) {
          in.reset(); // the child closed its stdin: the rest is not wanted
        } else if (written > 0) {
          input.remove_prefix(static_cast<std::size_t>(written));
        }
        if (input.empty()) {
          in.reset();
        }
        continue;
      }
      UniqueFd& source = fds[i].fd == out.get() ? out : err;
      Bytes& sink = fds[i].fd == out.get() ? done.out : done.err;
      const ssize_t got = ::read(source.get(), chunk.data(), chunk.size());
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

Result<Completion> RunProgram(const Invocation& invocation) {
  auto in = makePipe();
  auto out = makePipe();
  auto err = makePipe();
  if (!in || !out || !err) {
    return std::unexpected(!in ? in.error() : !out ? out.error() : err.error());
  }

  SpawnActions actions;
  posix_spawn_file_actions_adddup2(actions.get(), in->read.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), out->write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), err->write.get(), STDERR_FILENO);
  if (!invocation.directory.empty()) {
    posix_spawn_file_actions_addchdir_np(actions.get(), invocation.directory.c_str());
  }
  // The child starts with default signal handling whatever this process blocks or ignores.
  SpawnAttributes attributes;
  sigset_t none;
  sigemptyset(&none);
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  posix_spawnattr_setsigmask(attributes.get(), &none);
  posix_spawnattr_setsigdefault(attributes.get(), &pipeSignal);
  posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argvStrings{invocation.program};
  argvStrings.insert(argvStrings.end(), invocation.args.begin(), invocation.args.end());
  std::vector<std::string> envStrings = environmentFor(invocation);
  std::vector<char*> argv = pointers(argvStrings);
  std::vector<char*> envp = pointers(envStrings);

  const SigpipeGuard guard;
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, invocation.program.c_str(), actions.get(), attributes.get(),
                                  argv.data(), envp.data());
  if (spawned != 0) {
    return failure("spawn " + invocation.program, spawned);
  }
  in->read.reset();
  out->write.reset();
  err->write.reset();
  setNonBlocking(in->write.get());
  setNonBlocking(out->read.get());
  setNonBlocking(err->read.get());
  if (invocation.input.empty()) {
    in->write.reset();
  }
  if (invocation.started) {
    invocation.started(pid);
  }

  Completion done;
  const auto until = std::chrono::steady_clock::now() + invocation.timeout;
  if (!exchange(in->write, out->read, err->read, invocation.input, done, until)) {
    done.timedOut = true;
    ::kill(pid, SIGKILL);
  }
  int status = 0;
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
