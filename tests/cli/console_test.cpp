#include "cli/console.hpp"

#include <array>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace lumivane::cli {
namespace {

// Where a prompt would go: a pipe is no terminal, so nothing may arrive.
class NoPrompt final : public Output {
public:
  ~NoPrompt() override { EXPECT_EQ(written, ""); }
  Status Write(BytesView bytes) override {
    written.append(bytes);
    return {};
  }
  std::string written;
};

// A pipe whose ends close with the test.
struct TestPipe {
  TestPipe() { EXPECT_EQ(::pipe(fds.data()), 0); }
  ~TestPipe() {
    closeWrite();
    ::close(fds[0]);
  }
  void closeWrite() {
    if (fds[1] >= 0) {
      ::close(fds[1]);
      fds[1] = -1;
    }
  }
  std::array<int, 2> fds{-1, -1};
};

TEST(FdInput, ReadsToTheEndButNoMoreThanTheLimit) {
  NoPrompt prompt;
  const std::string data = std::string(30000, 'x') + std::string(1, '\0');
  struct Case {
    std::size_t limit;
    std::size_t expected;
  };
  const Case cases[] = {{24577, 24577}, {data.size(), data.size()}, {100000, data.size()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    TestPipe pipe;
    ASSERT_EQ(::write(pipe.fds[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
    pipe.closeWrite();
    FdInput in(pipe.fds[0], "/dev/stdin");
    const auto got = in.ReadUpTo(c.limit, Prompt{prompt, "hint"});
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, data.substr(0, c.expected));
  }
}

// A link pasted at a terminal ends with Enter, not with the end of input; and what follows
// the line stays unread for whoever shares the input.
TEST(FdInput, ReadsOneLineAndNothingAfterIt) {
  NoPrompt prompt;
  struct Case {
    std::string input;
    std::size_t limit;
    std::string line;
  };
  const Case cases[] = {
      {"abc\ndef", 10, "abc\n"},
      {"\nabc", 10, "\n"},
      {"abcdef", 4, "abcd"}, // the limit ends the line
      {"abc\n", 4, "abc\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    TestPipe pipe;
    ASSERT_EQ(::write(pipe.fds[1], c.input.data(), c.input.size()),
              static_cast<ssize_t>(c.input.size()));
    // The writer stays open and reading never blocks: waiting for the end would fail.
    ASSERT_EQ(::fcntl(pipe.fds[0], F_SETFL, O_NONBLOCK), 0);
    FdInput in(pipe.fds[0], "/dev/stdin");
    const auto got = in.ReadLine(c.limit, Prompt{prompt, "hint"});
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, c.line);
    std::array<char, 16> rest{};
    const ssize_t left = ::read(pipe.fds[0], rest.data(), rest.size());
    EXPECT_EQ(std::string(rest.data(), left > 0 ? static_cast<std::size_t>(left) : 0),
              c.input.substr(c.line.size()));
  }

  TestPipe ended;
  ASSERT_EQ(::write(ended.fds[1], "abc", 3), 3);
  ended.closeWrite();
  FdInput in(ended.fds[0], "/dev/stdin");
  const auto got = in.ReadLine(10, Prompt{prompt, "hint"});
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, "abc"); // the end of input ends the line too
}

TEST(FdInput, ReadErrorNamesTheStream) {
  NoPrompt prompt;
  const int dir = ::open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  FdInput in(dir, "/dev/stdin");
  const auto got = in.ReadUpTo(10, Prompt{prompt, "hint"});
  const auto line = in.ReadLine(10, Prompt{prompt, "hint"});
  ::close(dir);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "read /dev/stdin: Is a directory");
  ASSERT_FALSE(line);
  EXPECT_EQ(line.error().message(), "read /dev/stdin: Is a directory");
}

TEST(FdOutput, WritesEveryByteAsItIs) {
  TestPipe pipe;
  const std::string bytes("a\0\r\n\xff", 5);
  FdOutput out(pipe.fds[1], "/dev/stdout");
  ASSERT_TRUE(out.Write(bytes));
  pipe.closeWrite();
  std::array<char, 16> buffer{};
  ASSERT_EQ(::read(pipe.fds[0], buffer.data(), buffer.size()), 5);
  EXPECT_EQ(std::string(buffer.data(), 5), bytes);
}

TEST(FdOutput, WriteErrorNamesTheStream) {
  const int readOnly = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(readOnly, 0);
  FdOutput out(readOnly, "/dev/stdout");
  const Status written = out.Write("x");
  ::close(readOnly);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message(), "write /dev/stdout: Bad file descriptor");
}

} // namespace
} // namespace lumivane::cli
