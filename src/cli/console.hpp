#pragma once

#include "cli/standard_streams.hpp"
#include "formats/bytes.hpp"
#include "formats/error.hpp"
#include "formats/secret_string.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace lumivane::cli {

// Where a command writes bytes: any bytes, written exactly.
class Output {
public:
  virtual ~Output() = default;
  // Writes all of bytes, or gives the platform's error ("write /dev/stdout: Broken pipe").
  [[nodiscard]] virtual Status Write(BytesView bytes) = 0;
};

// What a person typing the input at a terminal is shown first (a hint or a prompt), and where.
struct Prompt {
  Output& to;
  std::string_view text;
};

// Where a command reads its input from. At a terminal the prompt is shown and the typing is
// hidden (see ReadTyped); elsewhere the prompt is not used.
class Input {
public:
  virtual ~Input() = default;
  // Reads up to the end of the input (at a terminal: end-of-file on an empty line), but never
  // more than limit bytes; a failed read gives the platform's error ("read /dev/stdin: Is a
  // directory"). The text may be a plaintext, so it wipes itself.
  [[nodiscard]] virtual Result<SecretString> ReadUpTo(std::size_t limit, const Prompt& prompt) = 0;
  // Reads one line: up to and including the first line feed, or to the end, but never more
  // than limit bytes; nothing after the line feed is taken. Errors as for ReadUpTo.
  [[nodiscard]] virtual Result<SecretString> ReadLine(std::size_t limit, const Prompt& prompt) = 0;
};

// The streams of the process, or in tests anything else that behaves like them.
struct Console {
  Input& in;
  Output& out;
  Output& err;
  // The standard streams closed when the program started: what is written there is lost.
  ClosedStreams closed{};
};

// Writes where a failure could not be reported anywhere (messages to standard error).
void Print(Output& output, BytesView bytes);

// An open file descriptor that the process does not own (0, 1, 2); name goes into messages.
class FdOutput final : public Output {
public:
  FdOutput(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  [[nodiscard]] Status Write(BytesView bytes) override;

private:
  int fd_;
  std::string name_;
};

// An open file descriptor that the process does not own (0); name goes into messages.
class FdInput final : public Input {
public:
  FdInput(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  [[nodiscard]] Result<SecretString> ReadUpTo(std::size_t limit, const Prompt& prompt) override;
  [[nodiscard]] Result<SecretString> ReadLine(std::size_t limit, const Prompt& prompt) override;

private:
  int fd_;
  std::string name_;
};

} // namespace lumivane::cli
