#include "e2e/get_session.hpp"
#include "support/emulator.hpp"
#include "support/scratch_folder.hpp"

#include <csignal>
#include <filesystem>

namespace lumivane::e2e {
namespace {

class GetSignals : public GetSession {
protected:
  // Runs get with `args` paused in `call`, and sends `signal` once the pause has begun: after
  // the reply, while the content is being placed.
  Outcome interruptedIn(const std::string& call, int signal, const Args& args) {
    const std::string mark = marks_.path("paused-" + std::to_string(++runs_));
    RunOptions options;
    options.whileRunning = [mark, signal](int pid) {
      if (waitUntil([&] { return std::filesystem::exists(mark); })) {
        ::kill(pid, signal);
      }
    };
    return cliEndedBy(args, pausedIn(call, mark), options);
  }

  // As cli(), but keeps the signal that ended the program in `status` as -signal.
  Outcome cliEndedBy(const Args& args, const Env& env, RunOptions options) {
    test::Invocation invocation{.program = LUMIVANE_CLI_PATH,
                                .args = args,
                                .setEnv = env,
                                .unsetEnv = kClearedVariables,
                                .directory = path("."),
                                .whileRunning = std::move(options.whileRunning)};
    auto done = test::RunProgram(invocation);
    Outcome outcome;
    if (!done) {
      ADD_FAILURE() << done.error().message();
      return outcome;
    }
    EXPECT_FALSE(done->timedOut);
    outcome.status = done->signal != 0 ? -done->signal : done->exitStatus;
    outcome.out = done->out;
    outcome.err = done->err;
    return outcome;
  }

  test::ScratchFolder marks_{"lumivane-marks"};
  int runs_ = 0;
};

// Once the view is spent, a signal waits until the content is in place, then ends the program.
TEST_F(GetSignals, ASignalAfterTheReplyWaitsUntilTheContentIsPlaced) {
  struct Case {
    std::string why;
    std::string call; // where the program is paused
    int signal;
    bool file;
    bool existing; // out.txt is there before and is replaced
  } cases[] = {
      {"-o, flushing a new file", "fsync", SIGINT, false, false},
      {"-o, giving the new file its name", "linkat", SIGTERM, false, false},
      {"-o, moving the content over the old file", "rename", SIGHUP, false, true},
      {"a received file, flushing it", "fsync", SIGQUIT, true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    enter("case" + std::to_string(++n));
    if (c.existing) {
      writeFile("out.txt", "old content\n");
    }
    const std::string content = "whole " + c.why;
    Args args = {"get", sendOne(c.file, content)};
    if (!c.file) {
      args.insert(args.end(), {"-o", "out.txt"});
    }
    const Outcome got = interruptedIn(c.call, c.signal, args);
    EXPECT_EQ(got.status, -c.signal);
    EXPECT_EQ(test::WithoutEmulatorReport(got.err),
              kDeleted + (c.file ? "saved report.pdf\n" : ""));
    const std::string placed = c.file ? "report.pdf" : "out.txt";
    EXPECT_EQ(readFile(placed), content);
    EXPECT_EQ(names(), std::vector<std::string>{placed}); // no temporary name left
  }
}

// On a file system without unnamed files the staged file has a hidden name from the start.
TEST_F(GetSignals, ASignalWhileWaitingForTheReplyLeavesNoTemporaryFile) {
  const Env noTmpfile = withShim({{"LUMIVANE_SHIM_NO_TMPFILE", "1"}});
  const Args outputs[] = {{"-o", "out.txt"}, {}};
  const int signals[] = {SIGINT, SIGTERM};
  service().Script(kReadPath, {.NeverAnswer = true}, 2);
  for (std::size_t i = 0; i < std::size(outputs); ++i) {
    SCOPED_TRACE(signals[i]);
    Args args = {"get", sendOne(true, "never delivered")};
    args.insert(args.end(), outputs[i].begin(), outputs[i].end());
    const std::size_t reads = readsMade();
    RunOptions options;
    options.whileRunning = [&](int pid) {
      if (waitForRead(reads)) {
        ::kill(pid, signals[i]);
      }
    };
    const Outcome got = cliEndedBy(args, noTmpfile, options);
    EXPECT_EQ(got.status, -signals[i]);
    EXPECT_EQ(names(), std::vector<std::string>{});
  }
}

} // namespace
} // namespace lumivane::e2e
