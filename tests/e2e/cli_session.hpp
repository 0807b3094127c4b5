#pragma once

// What the end-to-end tests share: the built binary run in a fresh folder against a stand-in
// service on loopback, with an environment that no setting of the developer's leaks into.

#include "support/stand_in_service.hpp"
#include "support/subprocess.hpp"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace lumivane::e2e {

using Args = std::vector<std::string>;
using Env = std::map<std::string, std::string>;
using SysSeconds = std::chrono::sys_seconds;

// The placeholder for the expiry time in an expected "opens ..." line.
inline constexpr std::string_view kExpires = "{expires}";

// One finished run of the program.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  SysSeconds started; // the wall clock around the run, for expiry times
  SysSeconds ended;
};

// `t` as the program writes it under TZ=UTC, from the C library: an oracle of its own.
inline std::string rfc1123Utc(SysSeconds t) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  const std::size_t n = std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S UTC", &utc);
  return std::string(text, n);
}

// True when `actual` is `expected` with kExpires standing for the time `ttl` after some whole
// second of the run (the stand-in service counts whole seconds from when it stored the secret).
inline ::testing::AssertionResult HasExpiry(const Outcome& outcome, const std::string& actual,
                                            std::string expected, std::chrono::seconds ttl) {
  const auto at = expected.find(kExpires);
  if (at == std::string::npos) {
    return actual == expected ? ::testing::AssertionSuccess()
                              : ::testing::AssertionFailure() << "got\n"
                                                              << actual;
  }
  for (SysSeconds t = outcome.started; t <= outcome.ended; t += std::chrono::seconds(1)) {
    std::string candidate = expected;
    candidate.replace(at, kExpires.size(), rfc1123Utc(t + ttl));
    if (candidate == actual) {
      return ::testing::AssertionSuccess();
    }
  }
  return ::testing::AssertionFailure() << "got\n" << actual << "want\n" << expected;
}

// A fresh working folder and a stand-in service for each test.
class CliSession : public ::testing::Test {
protected:
  explicit CliSession(test::StandInOptions options = {}) : service_(options) {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumivane-e2e-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    folder_ = pattern;
  }
  ~CliSession() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  test::StandInService& service() { return service_; }
  const std::string& origin() const { return service_.origin(); }
  const std::filesystem::path& folder() const { return folder_; }
  std::string path(const std::string& name) const { return (folder_ / name).string(); }

  // Runs the program in the folder with TZ=UTC, `env` added, and neither the passphrase, the
  // server, proxies nor trusted roots inherited.
  Outcome cli(const Args& args, const std::string& input = "", const Env& env = {}) {
    test::Invocation invocation{
        .program = LUMIVANE_CLI_PATH,
        .args = args,
        .input = input,
        .setEnv = env,
        .unsetEnv = {"LUMIVANE_PASSPHRASE", "LUMIVANE_SERVER", "SSL_CERT_FILE", "SSL_CERT_DIR",
                     "http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"},
        .directory = folder_.string()};
    invocation.setEnv.try_emplace("TZ", "UTC");
    Outcome run;
    run.started = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    auto done = test::RunProgram(invocation);
    run.ended = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    if (!done) {
      ADD_FAILURE() << done.error().message();
      return run;
    }
    EXPECT_FALSE(done->timedOut);
    run.status = done->exitStatus;
    run.out = done->out;
    run.err = done->err;
    return run;
  }

  // "send --server ORIGIN" followed by `args`; expects success and returns the share link.
  std::string send(const std::string& input, const Args& args = {}, const Env& env = {}) {
    Args all = {"send", "--server", origin()};
    all.insert(all.end(), args.begin(), args.end());
    const Outcome run = cli(all, input, env);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with(origin() + "/s#") && run.out.ends_with("\n")) << run.out;
    return run.out.empty() ? std::string() : run.out.substr(0, run.out.size() - 1);
  }

  void writeFile(const std::string& name, const std::string& content) const {
    std::ofstream(path(name), std::ios::binary) << content;
  }

  std::optional<std::string> readFile(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    if (!in) {
      return std::nullopt;
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }

  // The permission bits of a file in the folder, or -1 when it does not exist.
  int mode(const std::string& name) const {
    struct stat info {};
    return ::lstat(path(name).c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
  }

private:
  test::StandInService service_;
  std::filesystem::path folder_;
};

} // namespace lumivane::e2e
