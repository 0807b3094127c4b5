#pragma once

// What the end-to-end tests share: the built binary run in a fresh folder against a stand-in
// service on loopback, with an environment that no setting of the developer's leaks into.

#include "envelope/content.hpp"
#include "envelope/link.hpp"
#include "formats/deadline.hpp"
#include "service/exchange.hpp"
#include "service/operations.hpp"
#include "support/scratch_folder.hpp"
#include "support/stand_in_service.hpp"
#include "support/subprocess.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace lumivane::e2e {

using Args = std::vector<std::string>;
using Env = std::map<std::string, std::string>;
using SysSeconds = std::chrono::sys_seconds;

// One finished run of the program.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  SysSeconds started; // the wall clock around the run, for the times the service records
  SysSeconds ended;
};

// `t` in UTC through strftime: an oracle independent of the program's own formatting.
inline std::string formatUtc(SysSeconds t, const char* format) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  const std::size_t n = std::strftime(text, sizeof text, format, &utc);
  return std::string(text, n);
}

// `t` as the program writes an expiry under TZ=UTC.
inline std::string rfc1123Utc(SysSeconds t) {
  return formatUtc(t, "%a, %d %b %Y %H:%M:%S UTC");
}

// `t` as the stand-in service writes it in replies.
inline std::string rfc3339Utc(SysSeconds t) {
  return formatUtc(t, "%Y-%m-%dT%H:%M:%SZ");
}

// A time the service took during `outcome` (it counts whole seconds), moved by `offset`, in
// each form it may have: one text per second of the run.
inline std::vector<std::string> during(const Outcome& outcome, std::chrono::seconds offset,
                                       std::string (*form)(SysSeconds)) {
  std::vector<std::string> forms;
  for (SysSeconds t = outcome.started; t <= outcome.ended; t += std::chrono::seconds(1)) {
    forms.push_back(form(t + offset));
  }
  return forms;
}

// A placeholder in an expected text and the texts it may stand for.
struct Slot {
  std::string placeholder;
  std::vector<std::string> values;
};

// True when `actual` is `expected` with every occurrence of each slot's placeholder replaced
// by one of its values.
inline bool sameWithSlots(const std::string& actual, const std::string& expected,
                          std::span<const Slot> slots) {
  if (slots.empty()) {
    return actual == expected;
  }
  for (const std::string& value : slots.front().values) {
    std::string filled = expected;
    for (auto at = filled.find(slots.front().placeholder); at != std::string::npos;
         at = filled.find(slots.front().placeholder, at + value.size())) {
      filled.replace(at, slots.front().placeholder.size(), value);
    }
    if (sameWithSlots(actual, filled, slots.subspan(1))) {
      return true;
    }
  }
  return false;
}

inline ::testing::AssertionResult Matches(const std::string& actual, const std::string& expected,
                                          const std::vector<Slot>& slots = {}) {
  if (sameWithSlots(actual, expected, slots)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "got\n" << actual << "want\n" << expected;
}

// `expected` with "{expires}" for the expiry `ttl` after the send `outcome`, as the program
// prints it on stderr.
inline ::testing::AssertionResult HasExpiry(const Outcome& outcome, const std::string& actual,
                                            const std::string& expected, std::chrono::seconds ttl) {
  return Matches(actual, expected, {{"{expires}", during(outcome, ttl, rfc1123Utc)}});
}

// The variables of the developer's environment that would change what a run does.
inline const std::vector<std::string> kClearedVariables = {
    "LUMIVANE_PASSPHRASE", "LUMIVANE_SERVER", "SSL_CERT_FILE", "SSL_CERT_DIR", "http_proxy",
    "https_proxy",         "HTTPS_PROXY",     "all_proxy",     "ALL_PROXY"};

// What else a run may need, as in test::Invocation.
struct RunOptions {
  bool terminalInput = false;
  std::function<void(int pid)> whileRunning{};
  std::optional<std::uint64_t> fileSizeLimit{}; // RLIMIT_FSIZE of the child, in bytes
  std::vector<int> closedFds{};                 // as in test::Invocation
  std::string stdoutFile{};
};

// A fresh working folder and a stand-in service for each test.
class CliSession : public ::testing::Test {
protected:
  explicit CliSession(test::StandInOptions options = {}) : service_(options) {}

  test::StandInService& service() { return service_; }
  const std::string& origin() const { return service_.origin(); }
  // Paths below are relative to the folder the program runs in.
  // A send that got no reply from the service: status 1, nothing on stdout, and the one line
  // that names the request before the platform's reason.
  void expectSendUnsent(const Outcome& sent) const {
    EXPECT_EQ(sent.status, 1);
    EXPECT_EQ(sent.out, "");
    EXPECT_TRUE(sent.err.starts_with("lumivane-cli: post \"" + origin() + "/api/v1/secrets\": "))
        << sent.err;
  }
  std::string path(const std::string& name) const { return (cwd_ / name).string(); }

  // Makes a fresh subfolder of the test's folder the place where the program runs (an absolute
  // path: that folder).
  void enter(const std::string& subfolder) {
    cwd_ = folder_.root() / subfolder;
    std::filesystem::create_directories(cwd_);
  }

  // Runs the program with TZ=UTC and `env` added, none of kClearedVariables inherited.
  Outcome cli(const Args& args, const std::string& input = "", const Env& env = {},
              RunOptions options = {}) {
    test::Invocation invocation{.program = LUMIVANE_CLI_PATH,
                                .args = args,
                                .input = input,
                                .terminalInput = options.terminalInput,
                                .setEnv = env,
                                .unsetEnv = kClearedVariables,
                                .directory = cwd_.string(),
                                .whileRunning = std::move(options.whileRunning),
                                .fileSizeLimit = options.fileSizeLimit,
                                .closedFds = std::move(options.closedFds),
                                .stdoutFile = std::move(options.stdoutFile)};
    invocation.setEnv.try_emplace("TZ", "UTC");
    Outcome outcome;
    outcome.started = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    auto done = test::RunProgram(invocation);
    outcome.ended = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    if (!done) {
      ADD_FAILURE() << done.error().message();
      return outcome;
    }
    EXPECT_FALSE(done->timedOut);
    outcome.status = done->exitStatus;
    outcome.out = done->out;
    outcome.err = done->err;
    return outcome;
  }

  // "send --server ORIGIN" followed by `args`; expects success and returns the share link.
  std::string send(const std::string& input, const Args& args = {}, const Env& env = {}) {
    Args all = {"send", "--server", origin()};
    all.insert(all.end(), args.begin(), args.end());
    const Outcome outcome = cli(all, input, env);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(outcome.out.starts_with(origin() + "/s#") && outcome.out.ends_with("\n"))
        << outcome.out;
    return outcome.out.empty() ? std::string() : outcome.out.substr(0, outcome.out.size() - 1);
  }

  // Stores `plaintext` as another sender's program would, with this library as that program,
  // and returns its share link: for contents the command line cannot make.
  std::string sendAsOtherSide(BytesView plaintext, const std::string& passphrase = "") {
    auto client = Client::New(origin());
    if (!client) {
      ADD_FAILURE() << client.error().message();
      return {};
    }
    auto sent = client->Send(Deadline::After(std::chrono::seconds(30)), plaintext,
                             {.TTL = std::chrono::hours(1), .Views = 1, .Passphrase = passphrase});
    if (!sent) {
      ADD_FAILURE() << sent.error().message();
      return {};
    }
    return sent->Link;
  }

  // Opens a link with this library, using up a view: what the secret really holds.
  std::optional<Unpacked> openAsOtherSide(const std::string& link) {
    auto parsed = ParseLink(link);
    auto client = Client::New(origin());
    if (!parsed || !client) {
      ADD_FAILURE() << "cannot read " << link;
      return std::nullopt;
    }
    GetResult got = client->Get(Deadline::After(std::chrono::seconds(30)), "", *parsed);
    if (!got.outcome) {
      ADD_FAILURE() << got.outcome.error().message();
      return std::nullopt;
    }
    return Unpack(got.plaintext);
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

  // The permission bits of a file (not followed when it is a link), or -1 when there is none.
  int mode(const std::string& name) const {
    struct stat info {};
    return ::lstat(path(name).c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
  }

  // The names in the working folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(cwd_)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

private:
  test::StandInService service_;
  test::ScratchFolder folder_{"lumivane-e2e"};
  std::filesystem::path cwd_ = folder_.root();
};

} // namespace lumivane::e2e
