#include "cli/passphrase.hpp"
#include "support/scratch_folder.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

namespace lumivane::cli {
namespace {

// A fresh directory for the passphrase files, and LUMIVANE_PASSPHRASE as each case wants it;
// both are put back afterwards.
class PassphraseTest : public ::testing::Test {
protected:
  PassphraseTest() {
    if (const char* value = std::getenv(kPassphraseVariable)) {
      saved_ = value;
    }
  }
  ~PassphraseTest() override {
    if (saved_) {
      ::setenv(kPassphraseVariable, saved_->c_str(), 1);
    } else {
      ::unsetenv(kPassphraseVariable);
    }
  }

  std::string write(const std::string& name, std::string_view content) {
    folder_.put(name, std::string(content));
    return folder_.path(name);
  }

  test::ScratchFolder folder_{"passphrase"};
  std::optional<std::string> saved_;
};

TEST_F(PassphraseTest, FileLosesOnlyItsFinalLineEndings) {
  ::setenv(kPassphraseVariable, "from the environment", 1);
  const std::string longer(10000, 'p'); // beyond the first read buffer
  struct Case {
    std::string content;
    std::string passphrase;
  };
  const Case cases[] = {
      {"secret", "secret"},
      {"secret\r\n", "secret"},
      {"secret\n\r\n\r\r", "secret"},
      {"two\r\nlines\n", "two\r\nlines"},
      {"secret \t \n", "secret \t "}, // blanks are part of it
      {"", ""},                       // the environment is not consulted
      {"\r\n\n\r", ""},
      {longer + "\r\n", longer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.content.substr(0, 20)));
    const auto got = passphrase(write("pass", c.content), Asking::Once);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->view(), c.passphrase);
  }
}

TEST_F(PassphraseTest, UnreadableFileGivesThePlatformsMessage) {
  ::setenv(kPassphraseVariable, "from the environment", 1);
  const std::string missing = folder_.path("missing");
  const std::string directory = folder_.root().string();
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {missing, "open " + missing + ": No such file or directory"},
      {directory, "read " + directory + ": Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto got = passphrase(c.path, Asking::Once);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), c.message);
  }
}

TEST_F(PassphraseTest, FileIsReadUpToItsLimit) {
  const std::string full(kMaxPassphraseBytes, 'p');
  const std::string over = write("over", full + "\n");
  const auto got = passphrase(write("full", full), Asking::Once);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->view(), full);
  // A device that never ends is read no further than the limit, instead of until memory runs
  // out; a regular file is refused from its size. The line ending counts.
  for (const std::string& path : {over, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    const auto refused = passphrase(path, Asking::Once);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "passphrase file " + path + " is over 65536 bytes");
  }
}

TEST_F(PassphraseTest, WithoutFileComesFromTheEnvironment) {
  ::setenv(kPassphraseVariable, " spaced\n", 1);
  const char* value = std::getenv(kPassphraseVariable);
  auto got = passphrase("", Asking::Once);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->view(), " spaced\n"); // taken as it is
  // Overwritten in place, so that the process's environment no longer shows it.
  EXPECT_EQ(std::string(value, 8), std::string(8, '\0'));

  ::unsetenv(kPassphraseVariable);
  got = passphrase("", Asking::Once);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->view(), "");
}

} // namespace
} // namespace lumivane::cli
