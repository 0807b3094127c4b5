// An LD_PRELOAD library for the end-to-end tests: it makes the program under test pause in one
// chosen call, so that a test can act (send a signal) at that very point, and it can take
// O_TMPFILE away, as a file system without unnamed files does. Set by the environment:
//   LUMIVANE_SHIM_PAUSE_IN  "fsync", "rename" (rename and renameat) or "linkat": the call to
//                           pause in, once;
//   LUMIVANE_SHIM_MARK      a file created when the pause begins, for the test to wait on;
//   LUMIVANE_SHIM_PAUSE_MS  how long the pause lasts (default 1000);
//   LUMIVANE_SHIM_NO_TMPFILE when set, open and openat with O_TMPFILE fail with EOPNOTSUPP.

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr long kDefaultPauseMs = 1000;

template <class F> F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void pauseIfChosen(const char* call) {
  static bool paused = false;
  const char* chosen = std::getenv("LUMIVANE_SHIM_PAUSE_IN");
  if (paused || chosen == nullptr || std::strcmp(chosen, call) != 0) {
    return;
  }
  paused = true;
  const int saved = errno;
  if (const char* mark = std::getenv("LUMIVANE_SHIM_MARK")) {
    const int fd = real<int (*)(int, const char*, int, ...)>("openat")(
        AT_FDCWD, mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
    }
  }
  const char* ms = std::getenv("LUMIVANE_SHIM_PAUSE_MS");
  const long pause = ms != nullptr ? std::atol(ms) : kDefaultPauseMs;
  timespec left{pause / 1000, (pause % 1000) * 1000000};
  // Signals do not cut the pause short: it stands for a slow disk.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  errno = saved;
}

// The mode argument, when the flags say there is one.
mode_t modeOf(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
             ? static_cast<mode_t>(va_arg(args, unsigned))
             : 0;
}

bool refusedTmpfile(int flags) {
  if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("LUMIVANE_SHIM_NO_TMPFILE") != nullptr) {
    errno = EOPNOTSUPP;
    return true;
  }
  return false;
}

} // namespace

extern "C" {

int fsync(int fd) {
  pauseIfChosen("fsync");
  return real<int (*)(int)>("fsync")(fd);
}

int rename(const char* oldName, const char* newName) {
  pauseIfChosen("rename");
  return real<int (*)(const char*, const char*)>("rename")(oldName, newName);
}

int renameat(int oldFolder, const char* oldName, int newFolder, const char* newName) {
  pauseIfChosen("rename");
  return real<int (*)(int, const char*, int, const char*)>("renameat")(oldFolder, oldName,
                                                                       newFolder, newName);
}

int linkat(int oldFolder, const char* oldName, int newFolder, const char* newName, int flags) {
  pauseIfChosen("linkat");
  return real<int (*)(int, const char*, int, const char*, int)>("linkat")(
      oldFolder, oldName, newFolder, newName, flags);
}

int openat(int folder, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  if (refusedTmpfile(flags)) {
    return -1;
  }
  return real<int (*)(int, const char*, int, ...)>("openat")(folder, path, flags, mode);
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  if (refusedTmpfile(flags)) {
    return -1;
  }
  return real<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

} // extern "C"
