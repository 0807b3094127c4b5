#include "e2e/cli_session.hpp"
#include "envelope/envelope.hpp"
#include "support/closed_port.hpp"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lumivane::e2e {
namespace {

const std::string kUsage = "lumivane-cli: usage: lumivane-cli get LINK [-o FILE]\n";
const std::string kNeedsPassphrase =
    "lumivane-cli: this link needs a passphrase: set LUMIVANE_PASSPHRASE or --passphrase-file (a "
    "wrong one still uses up the view)\n";

// A well-formed link to a secret that was never stored (43 url64 characters: a 32-byte key).
std::string unknownLink(const std::string& origin, const std::string& mark = "") {
  return origin + "/s#" + std::string(43, 'A') + mark;
}

// Runs the program in `folder` with its stdout a pipe that nobody reads any more and SIGPIPE at
// its default, as behind "| true", in the environment of CliSession::cli.
Outcome runIntoClosedPipe(const Args& args, const std::string& folder) {
  int out[2];
  int err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  ::close(out[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> argv = {LUMIVANE_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& a : argv) {
    pointers.push_back(a.data());
  }
  pointers.push_back(nullptr);
  std::vector<std::string> variables = {"TZ=UTC"};
  for (char** v = environ; *v != nullptr; ++v) {
    const std::string variable = *v;
    const std::string name = variable.substr(0, variable.find('='));
    if (name != "TZ" && std::find(kClearedVariables.begin(), kClearedVariables.end(), name) ==
                            kClearedVariables.end()) {
      variables.push_back(variable);
    }
  }
  std::vector<char*> environment;
  for (std::string& v : variables) {
    environment.push_back(v.data());
  }
  environment.push_back(nullptr);
  Outcome finished;
  finished.started = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, LUMIVANE_CLI_PATH, &actions, &attributes, pointers.data(),
                                  environment.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) {
    ::close(err[0]);
    ADD_FAILURE() << "spawn failed";
    return finished;
  }
  char buffer[4096];
  for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) {
    finished.err.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(err[0]);
  int wait = 0;
  ::waitpid(pid, &wait, 0);
  finished.ended = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  finished.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -WTERMSIG(wait);
  return finished;
}

class GetCommand : public CliSession {};

// Up to the passphrase check nothing is asked of the service, so the secret stays untouched.
TEST_F(GetCommand, RefusalsComeBeforeAnyRequest) {
  writeFile("empty-pass", "\r\n");
  const std::string link = unknownLink(origin());
  const std::string marked = unknownLink(origin(), ".p");
  struct Case {
    Args args;
    Env env;
    std::string err;
  } cases[] = {
      {{"get"}, {}, kUsage},
      {{"get", link, link}, {}, kUsage},
      {{"get", link, "-o"}, {}, kUsage}, // reordered, -o takes the link as its file name
      {{"get", "not a link"}, {}, "lumivane-cli: not a link\n"},
      {{"get", origin() + "/s#"}, {}, "lumivane-cli: link is incomplete: bad key after #\n"},
      {{"get", marked}, {}, kNeedsPassphrase},
      // An empty passphrase file is a passphrase source: the environment is not consulted.
      {{"get", marked, "--passphrase-file", "empty-pass"},
       {{"LUMIVANE_PASSPHRASE", "pw"}},
       kNeedsPassphrase},
      {{"get", link, "--passphrase-file", "nopass"},
       {},
       "lumivane-cli: open nopass: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Outcome got = cli(c.args, "", c.env);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, c.err);
  }
  EXPECT_TRUE(service().Requests().empty());
}

// "-" takes the link from standard input, out of the process list and the shell's history:
// one line of at most 4096 bytes, white space around the link ignored.
TEST_F(GetCommand, ADashReadsTheLinkFromStdin) {
  const std::string link = send("from stdin", {"--views", "5"});
  const struct {
    Args args;
    std::string input;
  } opened[] = {
      {{"get", "-"}, link + "\n"},
      {{"get", "-"}, " \t" + link + " \r\nsecond line\n"},
      {{"get", "-", "-o", "out.txt"}, link}, // options may follow the dash; no line feed
      {{"get", "-"}, link + std::string(4096 - link.size(), ' ') + "\n"},
  };
  int viewsLeft = 5;
  for (const auto& c : opened) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Outcome got = cli(c.args, c.input);
    EXPECT_EQ(got.status, 0) << got.err;
    --viewsLeft;
    EXPECT_EQ(got.err, viewsLeft == 0
                           ? "deleted from the server\n"
                           : "can be opened " + std::to_string(viewsLeft) + " more time(s)\n");
    EXPECT_EQ(got.out, c.args.size() == 2 ? "from stdin" : "");
  }
  EXPECT_EQ(readFile("out.txt"), "from stdin");

  // Pasted at a terminal, the link ends with Enter: the terminal stays open.
  const std::string typed = send("typed", {});
  const Outcome atTerminal = cli({"get", "-"}, typed + "\n", {}, {.terminalInput = true});
  EXPECT_EQ(atTerminal.status, 0) << atTerminal.err;
  EXPECT_EQ(atTerminal.out, "typed");

  const std::string tooLong = "lumivane-cli: link on stdin is over 4096 bytes\n";
  const std::pair<std::string, std::string> refused[] = {
      {"", "lumivane-cli: not a link\n"},
      {" \n" + link, "lumivane-cli: not a link\n"}, // only the first line counts
      {link + std::string(4097 - link.size(), ' ') + "\n", tooLong},
      {std::string(5000, 'x'), tooLong},
  };
  const std::size_t requests = service().Requests().size();
  for (const auto& [input, err] : refused) {
    SCOPED_TRACE(input.substr(0, 80));
    const Outcome got = cli({"get", "-"}, input);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.err, err);
  }
  EXPECT_EQ(service().Requests().size(), requests);
}

TEST_F(GetCommand, ReadsFromTheLinksOwnOriginOnly) {
  const std::string link = send("here");
  const test::ClosedPort unused;
  const Outcome got = cli({"get", link}, "", {{"LUMIVANE_SERVER", unused.origin()}});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, "here");
}

TEST_F(GetCommand, WrongPassphraseStillUsesUpTheView) {
  const std::string link = send("secret", {}, {{"LUMIVANE_PASSPHRASE", "right"}});
  const struct {
    std::string passphrase;
    std::string err;
  } attempts[] = {
      {"wrong", "lumivane-cli: could not decrypt: wrong link or passphrase\n"},
      {"right", "lumivane-cli: not found or already viewed\n"},
  };
  for (const auto& a : attempts) {
    const Outcome got = cli({"get", link}, "", {{"LUMIVANE_PASSPHRASE", a.passphrase}});
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, a.err);
  }
}

// Whoever holds a leaked ".p" link but not its passphrase can spend the view and store their
// own text under the same identifier, sealed under the bare key: the recipient, passphrase at
// hand, must not be shown it.
TEST_F(GetCommand, APassphraseLinkNeverOpensTextStoredWithoutOne) {
  const Env right = {{"LUMIVANE_PASSPHRASE", "right"}};
  const std::string link = send("the real secret", {}, right);
  auto leaked = ParseLink(link);
  auto attacker = Client::New(origin());
  ASSERT_TRUE(leaked && attacker);
  const Deadline deadline = Deadline::After(std::chrono::seconds(30));
  const GetResult spent = attacker->Get(deadline, "guess", *leaked);
  ASSERT_FALSE(spent.outcome);
  ASSERT_TRUE(spent.outcome.error().Is(ErrorKind::Decrypt));
  auto planted =
      encryptWith("pay to account 666", "", leaked->Key.view(), std::string(12, 'n'), "");
  ASSERT_TRUE(planted);
  const PostResult stored = attacker->post(deadline, kCreatePath,
                                           {{"ciphertext", planted->envelope.Ciphertext},
                                            {"id", leaked->ID},
                                            {"iv", planted->envelope.IV},
                                            {"max_views", std::int64_t{1}},
                                            {"ttl_seconds", std::int64_t{3600}}},
                                           nullptr);
  ASSERT_EQ(stored.status, 201);

  const Outcome got = cli({"get", link}, "", right);
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "lumivane-cli: could not decrypt: wrong link or passphrase\n");
}

TEST_F(GetCommand, ServiceErrorsAreReported) {
  EXPECT_EQ(cli({"get", unknownLink(origin())}).err, "lumivane-cli: not found or already viewed\n");

  service().Script("/api/v1/secrets/read", {.Status = 503, .Body = R"({"error":"maintenance"})"});
  EXPECT_EQ(cli({"get", send("x")}).err, "lumivane-cli: server: maintenance (HTTP 503)\n");
}

TEST_F(GetCommand, ClosedOutputIsAnErrorOfGetAndOfSend) {
  const Outcome got = runIntoClosedPipe({"get", send("lost")}, path("."));
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, "deleted from the server\nlumivane-cli: write /dev/stdout: Broken pipe\n");

  // A link that never arrived is a secret nobody can open: one error line, nothing after it.
  writeFile("note.txt", "x");
  const Outcome sent =
      runIntoClosedPipe({"send", "--server", origin(), "--file", path("note.txt")}, path("."));
  EXPECT_EQ(sent.status, 1);
  EXPECT_EQ(sent.err, "lumivane-cli: write /dev/stdout: Broken pipe\n");
  EXPECT_EQ(service().Requests().size(), 3u);
}

} // namespace
} // namespace lumivane::e2e
