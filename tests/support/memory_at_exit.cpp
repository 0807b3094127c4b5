/*
 * Forks a child that asks to be traced, lets it run to the ptrace stop at its exit, and there
 * scans its writable mappings through /proc/PID/mem. At that stop the address space still exists,
 * but the program runs no more of its own code. The standard streams are memory files, filled
 * before the fork and read once the child has ended. One polling loop handles stops, signals and
 * the timeout; it must stay on the thread that forked, since ptrace takes requests only from the
 * tracer.
 */
#include "support/memory_at_exit.hpp"

#include "cli/fd.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace lumivane::test {
namespace {

using cli::Fd;

constexpr auto kPollInterval = std::chrono::milliseconds(5);
constexpr std::size_t kChunk = std::size_t{1} << 20;
constexpr int kExecFailed = 127;

std::unexpected<Error> failure(const std::string& what, int errnum) {
  return Fail(what + ": " + std::system_category().message(errnum));
}

// A short write counts as failure. The rewind matters because the child shares this file offset
// through dup2 and would otherwise start reading at the end.
bool fill(const Fd& fd, BytesView content) {
  return ::write(fd.get(), content.data(), content.size()) ==
             static_cast<ssize_t>(content.size()) &&
         ::lseek(fd.get(), 0, SEEK_SET) == 0;
}

Bytes contentOf(const Fd& fd) {
  Bytes all;
  char chunk[4096];
  ssize_t n = 0;
  // pread takes its own position, so reading starts at 0 although the child's writes moved the
  // shared offset.
  for (off_t at = 0; (n = ::pread(fd.get(), chunk, sizeof chunk, at)) > 0; at += n) {
    all.append(chunk, static_cast<std::size_t>(n));
  }
  return all;
}

std::string hexAddress(std::uint64_t address) {
  std::ostringstream text;
  text << "0x" << std::hex << address;
  return text.str();
}

// Ends a child that is no longer watched, and reaps it.
void abandon(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  // A traced child can still stop after SIGKILL, for instance at its exit event, and has to be
  // continued before it can end.
  while (::waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
    ::ptrace(PTRACE_CONT, pid, nullptr, 0);
  }
}

// 64 bits even on a 32-bit system, where stepping through a range that ends near the top of
// the address space would otherwise wrap round to address 0.
struct Range {
  // end is exclusive, as in /proc/PID/maps.
  std::uint64_t start, end;
};

// The mappings that the program can write to: heap, stacks, anonymous memory and data.
std::vector<Range> writableRanges(pid_t pid) {
  std::vector<Range> ranges;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string span, perms;
    fields >> span >> perms;
    // A line starting "1000-3000 rw-p" passes and gives the range 0x1000 to 0x3000; whether the
    // mapping is private or shared makes no difference.
    if (perms.size() >= 2 && perms[0] == 'r' && perms[1] == 'w') {
      const auto dash = span.find('-');
      ranges.push_back({std::stoull(span.substr(0, dash), nullptr, 16),
                        std::stoull(span.substr(dash + 1), nullptr, 16)});
    }
  }
  return ranges;
}

// Gives the needles seen at least once, in the order of `needles`. The child must be stopped
// meanwhile, or its mappings could change between reading the map and reading the memory.
Result<std::vector<std::string>> search(pid_t pid, const std::vector<std::string>& needles) {
  Fd mem(::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC));
  if (!mem) {
    return failure("open /proc/PID/mem", errno);
  }
  std::size_t longest = 0;
  for (const std::string& needle : needles) {
    longest = std::max(longest, needle.size());
  }
  std::vector<bool> seen(needles.size());
  std::string chunk;
  for (const Range& range : writableRanges(pid)) {
    // Chunks overlap by a needle's length, so that none is missed at a border.
    for (std::uint64_t at = range.start; at < range.end; at += kChunk) {
      // With a longest needle of 20 bytes, one that starts on the last byte before the border ends
      // 19 bytes past it and still fits this chunk. The minimum keeps the last chunk inside the
      // mapping.
      const auto size =
          static_cast<std::size_t>(std::min<std::uint64_t>(kChunk + longest, range.end - at));
      chunk.resize(size);
      const ssize_t got = ::pread(mem.get(), chunk.data(), size, static_cast<off_t>(at));
      // Writable memory is always there to read: a range that cannot be read would hide what
      // it holds, and the search would pass without looking.
      if (got <= 0) {
        // A read of 0 bytes sets no errno, so EIO is reported for it.
        return failure("read /proc/PID/mem at " + hexAddress(at), got < 0 ? errno : EIO);
      }
      // Covers only the bytes just read: after a short read the rest of the buffer is not from
      // this address.
      const std::string_view view(chunk.data(), static_cast<std::size_t>(got));
      for (std::size_t i = 0; i < needles.size(); ++i) {
        seen[i] = seen[i] || view.find(needles[i]) != std::string_view::npos;
      }
    }
  }
  std::vector<std::string> found;
  for (std::size_t i = 0; i < needles.size(); ++i) {
    if (seen[i]) {
      found.push_back(needles[i]);
    }
  }
  return found;
}

bool isExitStop(int status) {
  // An event stop carries SIGTRAP in bits 8 to 15 and the event number above them. With SIGTRAP 5
  // and PTRACE_EVENT_EXIT 6, the status 0x6057f shifts to 0x605; a plain SIGTRAP gives 0x005 and
  // does not match.
  return WIFSTOPPED(status) && status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8));
}

} // namespace

Result<ExitMemory> RunAndSearchMemoryAtExit(const Invocation& invocation,
                                            const std::vector<std::string>& needles) {
  // Files in memory, not pipes: nothing has to be read while the program runs.
  const Fd in(::memfd_create("stdin", MFD_CLOEXEC));
  const Fd out(::memfd_create("stdout", MFD_CLOEXEC));
  const Fd err(::memfd_create("stderr", MFD_CLOEXEC));
  if (!in || !out || !err) {
    return failure("memfd_create", errno);
  }
  if (!fill(in, invocation.input)) {
    return failure("write stdin", errno);
  }
  // Prepared before the fork, because allocating in the child could wait for ever on a lock that
  // another thread held.
  std::vector<std::string> argvStrings{invocation.program};
  argvStrings.insert(argvStrings.end(), invocation.args.begin(), invocation.args.end());
  std::vector<std::string> envStrings = EnvironmentFor(invocation);
  std::vector<char*> argv = NullTerminated(argvStrings);
  std::vector<char*> envp = NullTerminated(envStrings);

  const pid_t pid = ::fork();
  if (pid < 0) {
    return failure("fork", errno);
  }
  if (pid == 0) {
    // Only async-signal-safe calls until execve: the test program runs threads.
    sigset_t none;
    // The signal mask and ignored signals survive execve, so both are reset for the new program.
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    // dup2 clears close-on-exec on the copies, so they outlive execve while the originals are
    // closed. PTRACE_TRACEME makes a successful execve stop the child, which is the stop the
    // parent waits for first.
    if (::dup2(in.get(), STDIN_FILENO) < 0 || ::dup2(out.get(), STDOUT_FILENO) < 0 ||
        ::dup2(err.get(), STDERR_FILENO) < 0 ||
        (!invocation.directory.empty() && ::chdir(invocation.directory.c_str()) != 0) ||
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
      ::_exit(kExecFailed);
    }
    ::execve(invocation.program.c_str(), argv.data(), envp.data());
    ::_exit(kExecFailed);
  }

  int status = 0;
  // The first stop comes with the new program in place.
  if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
    abandon(pid);
    return Fail("start " + invocation.program + " under ptrace: failed");
  }
  // TRACEEXIT requests the stop at which memory is searched; EXITKILL ends the child if this
  // process dies first. Continuing with signal 0 discards the SIGTRAP of the execve.
  if (::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL) != 0 ||
      ::ptrace(PTRACE_CONT, pid, nullptr, nullptr) != 0) {
    // Saved first, since the calls in abandon may overwrite errno.
    const int errnum = errno;
    abandon(pid);
    return failure("ptrace " + invocation.program, errnum);
  }

  ExitMemory result;
  bool searched = false;
  std::optional<Error> searchError;
  const auto until = std::chrono::steady_clock::now() + invocation.timeout;
  for (;;) {
    // WNOHANG, because a blocking wait could not notice the deadline.
    const pid_t waited = ::waitpid(pid, &status, WNOHANG);
    if (waited == 0) {
      // The flag makes the kill happen once; the loop then goes on until the child has been
      // reaped.
      if (std::chrono::steady_clock::now() > until && !result.run.timedOut) {
        result.run.timedOut = true;
        ::kill(pid, SIGKILL);
      }
      std::this_thread::sleep_for(kPollInterval);
      continue;
    }
    if (waited < 0 && errno == EINTR) {
      continue;
    }
    if (waited < 0 || !WIFSTOPPED(status)) {
      break;
    }
    // Signals are passed on, so the program meets them as it would untraced. The exit stop is no
    // real signal, hence 0 for it.
    int deliver = WSTOPSIG(status);
    if (isExitStop(status)) {
      auto found = search(pid, needles);
      if (found) {
        result.found = std::move(*found);
      } else {
        // Kept for later instead of returned, so that the child is first continued to its end and
        // reaped.
        searchError = found.error();
      }
      searched = true;
      deliver = 0;
    }
    if (::ptrace(PTRACE_CONT, pid, nullptr, deliver) != 0) {
      const int errnum = errno;
      abandon(pid);
      return failure("ptrace " + invocation.program, errnum);
    }
  }
  if (searchError) {
    return std::unexpected(*searchError);
  }
  // SIGKILL may end a child without the exit stop, so a timed-out run is exempt.
  if (!searched && !result.run.timedOut) {
    return Fail(invocation.program + " ended without stopping at its exit");
  }
  if (WIFEXITED(status)) {
    result.run.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.run.signal = WTERMSIG(status);
  }
  result.run.out = contentOf(out);
  result.run.err = contentOf(err);
  return result;
}

} // namespace lumivane::test
