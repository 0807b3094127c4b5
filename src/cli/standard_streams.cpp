#include "cli/standard_streams.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace lumivane::cli {

namespace {

// Whether fd is closed; a failed check for another reason counts as open.
bool isClosed(int fd) {
  return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF;
}

// The lowest free number is taken, which is fd itself while those below it are open.
void fill(int fd) {
  const int opened = ::open("/dev/null", O_RDWR);
  if (opened != fd) {
    // A system without /dev/null leaves no safe way to go on.
    std::_Exit(EXIT_FAILURE);
  }
}

} // namespace

ClosedStreams OpenClosedStreams() {
  ClosedStreams closed{
      .in = isClosed(STDIN_FILENO), .out = isClosed(STDOUT_FILENO), .err = isClosed(STDERR_FILENO)};
  closed.outReadOnly = !closed.out && (::fcntl(STDOUT_FILENO, F_GETFL) & O_ACCMODE) == O_RDONLY;
  for (const auto& [fd, isShut] :
       {std::pair{STDIN_FILENO, closed.in}, std::pair{STDOUT_FILENO, closed.out},
        std::pair{STDERR_FILENO, closed.err}}) {
    if (isShut) {
      fill(fd);
    }
  }
  return closed;
}

const char* ClosedStreamAt(const ClosedStreams& closed, const std::string& path) {
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) {
    return nullptr;
  }
  struct Stream {
    int fd;
    bool isShut;
    const char* name;
  };
  for (const Stream& stream : {Stream{STDOUT_FILENO, closed.out, "standard output"},
                               Stream{STDERR_FILENO, closed.err, "standard error"},
                               Stream{STDIN_FILENO, closed.in, "standard input"}}) {
    struct stat standIn {};
    if (stream.isShut && ::fstat(stream.fd, &standIn) == 0 && standIn.st_dev == target.st_dev &&
        standIn.st_ino == target.st_ino) {
      return stream.name;
    }
  }
  return nullptr;
}

Status NotAClosedStream(const ClosedStreams& closed, const std::string& path) {
  if (const char* stream = ClosedStreamAt(closed, path); stream != nullptr) {
    return Fail("open " + path + ": " + stream + " is closed");
  }
  return {};
}

} // namespace lumivane::cli
