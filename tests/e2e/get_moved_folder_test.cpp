/*
 * Times a rename to fall between get's read request and the service's delayed reply, then looks
 * for the content under the folder's new name. It runs once for a text and once for a file.
 */
#include "e2e/get_session.hpp"

#include <filesystem>

namespace lumivane::e2e {
namespace {

using namespace std::chrono_literals;

class MovedFolder : public GetSession {};

// The folder checked before the read is the one that gets the content, wherever it has gone.
TEST_F(MovedFolder, AFolderRenamedWhileTheReplyIsHeldStillGetsTheContent) {
  int n = 0;
  for (const bool file : {false, true}) {
    SCOPED_TRACE(file ? "a received file" : "a text");
    enter("case" + std::to_string(++n));
    std::filesystem::create_directory(path("a"));
    const std::string link = heldReply(file, "moved along", 1500ms);
    // Counted before get starts, so the callback waits for this run's read and not an earlier one.
    const std::size_t reads = readsMade();
    RunOptions options;
    options.whileRunning = [&](int) {
      if (waitForRead(reads)) {
        std::filesystem::rename(path("a"), path("b"));
      }
    };
    const Outcome got = cli({"get", link, "-o", "a/out.bin"}, "", {}, options);
    EXPECT_EQ(got.status, 0) << got.err;
    // The message keeps the path given to -o, though the file is now in "b".
    EXPECT_EQ(got.err, kDeleted + (file ? "saved a/out.bin\n" : ""));
    EXPECT_EQ(readFile("b/out.bin"), "moved along");
    EXPECT_EQ(mode("b/out.bin"), 0600);
    // Nothing may have created "a" again.
    EXPECT_EQ(names(), std::vector<std::string>{"b"});
  }
}

} // namespace
} // namespace lumivane::e2e
