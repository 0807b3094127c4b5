#pragma once

#include "cli/fd.hpp"
#include "formats/bytes.hpp"
#include "formats/error.hpp"
#include "formats/secret_bytes.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace lumivane::cli {

// The error of a failed system call on a file, worded "OP PATH: reason" with the platform's
// reason for errnum, e.g. "open notes.txt: No such file or directory".
Error SystemError(std::string_view op, std::string_view path, int errnum);

// One read of at most `room` bytes into `into`, repeated when a signal interrupts it: the count
// read, 0 at the end. Errors: SystemError of "read" with `path`.
[[nodiscard]] Result<std::size_t> ReadSome(const Fd& fd, std::string_view path, char* into,
                                           std::size_t room);

// Writes all of `data` to fd at its offset; a short write is carried on. Errors: SystemError of
// "write" with `path`.
[[nodiscard]] Status WriteAll(int fd, std::string_view path, BytesView data);

// Reserves `room` bytes of fd from its start where the file system can (one that cannot is no
// error), so that a full disk or a file-size limit shows now rather than while writing. With
// keepSize the file's size and content stay as they are. Errors: SystemError of "write".
[[nodiscard]] Status ReserveRoom(const Fd& fd, std::uint64_t room, bool keepSize,
                                 std::string_view path);

// The start of a file read under a size limit. The bytes wipe themselves, so that no copy of a
// secret is left behind.
struct LimitedFile {
  SecretBytes bytes;  // the whole file when size <= limit; otherwise no more than limit + 1 bytes
  std::uint64_t size; // the size: a regular file's from the file system, else the bytes read
};

// Reads a file, but never more than limit + 1 bytes. A regular file larger than limit is
// refused from its recorded size without reading it at all, so that size is exact; for a pipe
// or a device that goes on, size is limit + 1. Errors: SystemError of "open", "stat" or "read".
[[nodiscard]] Result<LimitedFile> ReadFileUpTo(const std::string& path, std::size_t limit);

// ReadFileUpTo of a file already open as fd; path goes into messages only.
[[nodiscard]] Result<LimitedFile> ReadOpenFileUpTo(const Fd& fd, const std::string& path,
                                                   std::size_t limit);

} // namespace lumivane::cli
