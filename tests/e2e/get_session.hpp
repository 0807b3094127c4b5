#pragma once

// What the tests of get's delivery share: secrets stored by the other side, the reads the
// service saw, and the program paused in a chosen call (tests/shim/delay_shim.cpp).

#include "e2e/cli_session.hpp"
#include "envelope/keys.hpp"
#include "formats/base64.hpp"
#include "support/hostile_replies.hpp"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace lumivane::e2e {

inline const std::string kDeleted = "deleted from the server\n";
inline const std::string kReadPath = "/api/v1/secrets/read";
inline constexpr uid_t kOtherUser = 65534; // "nobody"

class GetSession : public CliSession {
protected:
  // A secret with one view: either a text or a packed file named "report.pdf".
  std::string sendOne(bool file, const std::string& content) {
    return sendAsOtherSide(file ? PackFile("report.pdf", "application/pdf", content)
                                : PackText("", content));
  }

  std::size_t readsMade() {
    std::size_t reads = 0;
    for (const auto& request : service().Requests()) {
      reads += request.Path == kReadPath ? 1 : 0;
    }
    return reads;
  }

  // The view is still there: no read was asked for since `readsBefore`, and the secret opens
  // with its content.
  void expectUnspent(std::size_t readsBefore, const std::string& link, bool file,
                     const std::string& content) {
    EXPECT_EQ(readsMade(), readsBefore);
    const auto opened = openAsOtherSide(link);
    ASSERT_TRUE(opened);
    if (file) {
      ASSERT_TRUE(opened->file);
      EXPECT_EQ(opened->file->Bytes().value_or(""), content);
    } else {
      EXPECT_EQ(opened->text, content);
    }
  }

  // A link whose read the service answers only after `delay`, with `content` (a text, or a
  // packed file named "report.pdf"): time to change the target while the reply is held.
  std::string heldReply(bool file, const std::string& content, std::chrono::milliseconds delay) {
    const std::string key(kLinkKeyBytes, '\0');
    test::ScriptedReply reply = test::SaltlessReadReply(
        key, file ? PackFile("report.pdf", "application/pdf", content) : PackText("", content), 0);
    reply.Delay = delay;
    service().Script(kReadPath, reply);
    return origin() + "/s#" + EncodeUrl64(key);
  }

  // Runs `command` with sh as kOtherUser (root only): the other local user of a shared machine.
  static void asOtherUser(const std::string& command) {
    auto done = test::RunProgram(
        {.program = "/usr/bin/setpriv",
         .args = {"--reuid=" + std::to_string(kOtherUser), "--regid=" + std::to_string(kOtherUser),
                  "--clear-groups", "/bin/sh", "-c", command}});
    ASSERT_TRUE(done) << done.error().message();
    EXPECT_EQ(done->exitStatus, 0) << done->err;
  }

  // Waits until `probe` holds, at most `patience`.
  template <class Probe>
  static bool waitUntil(Probe probe,
                        std::chrono::milliseconds patience = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!probe()) {
      if (std::chrono::steady_clock::now() > until) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // True once the service has received a read request beyond the first `readsBefore`.
  bool waitForRead(std::size_t readsBefore) {
    return waitUntil([&] { return readsMade() > readsBefore; });
  }

  // The environment that loads tests/shim/delay_shim.cpp into the program, with `settings`.
  static Env withShim(Env settings) {
    settings["LD_PRELOAD"] = LUMIVANE_DELAY_SHIM_PATH;
    // A sanitized program would refuse a library loaded before the sanitizers' runtime.
    const char* asan = std::getenv("ASAN_OPTIONS");
    settings["ASAN_OPTIONS"] =
        std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
    return settings;
  }

  // The environment that makes the program pause in `call` (once), creating `mark` (a path
  // outside the folder it runs in) when the pause begins.
  static Env pausedIn(const std::string& call, const std::string& mark) {
    return withShim({{"LUMIVANE_SHIM_PAUSE_IN", call}, {"LUMIVANE_SHIM_MARK", mark}});
  }
};

} // namespace lumivane::e2e
