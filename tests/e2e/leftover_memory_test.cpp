// What a program frees is not gone: a core dump, a swapped page or a later bug can still show
// it. A received file's data must be wiped from every buffer it passed through by the time
// the program exits.
#include "e2e/cli_session.hpp"
#include "formats/base64.hpp"
#include "support/address_sanitizer.hpp"
#include "support/emulator.hpp"
#include "support/memory_at_exit.hpp"

#include <unistd.h>

namespace lumivane::e2e {
namespace {

// Length and offsets divisible by three, so that the std64 form of the marker appears as it
// is in the std64 form of the data.
constexpr std::string_view kMarker = "file-data-MARKER-3c9e5a1";
static_assert(kMarker.size() % 3 == 0);

// glibc otherwise gives large freed blocks and the top of the heap back to the system at
// once, which would hide a copy left in them from this test but not from a core dump.
const Env kKeepFreedMemory = {
    {"GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=-1"}};

class LeftoverMemory : public CliSession {};

TEST_F(LeftoverMemory, AReceivedFileLeavesNoCopyBehind) {
  if (test::kAddressSanitizer) {
    GTEST_SKIP() << "the sanitizer's leak check at exit cannot run under ptrace";
  }
  if (::geteuid() != 0) {
    GTEST_SKIP() << "the program makes itself non-dumpable: only root may read its memory";
  }
  if (const std::string emulator = test::Emulator(); !emulator.empty()) {
    GTEST_SKIP() << emulator << " offers no ptrace to the programs it runs";
  }
  const std::vector<std::string> needles = {std::string(kMarker), EncodeStd64(kMarker)};
  struct Case {
    const char* why;
    std::size_t markers;
    Env env;                        // added to kKeepFreedMemory
    std::vector<std::string> found; // the needles that must be found
  } cases[] = {
      {"a small file", 8, {}, {}},
      {"a file whose buffers pass glibc's usual mmap threshold", 2048, {}, {}},
      // The control: the environment stays on the stack, which nothing wipes, so a search
      // that looks finds both forms there.
      {"control: both forms in the environment",
       8,
       {{"MARKER", needles[0]}, {"MARKER_STD64", needles[1]}},
       needles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string data;
    for (std::size_t i = 0; i < c.markers; ++i) {
      data += kMarker;
      data += std::string(kMarker.size() * (i % 3), '.');
    }
    const std::string link = sendAsOtherSide(PackFile("secret.bin", "text/plain", data));
    test::Invocation invocation{.program = LUMIVANE_CLI_PATH,
                                .args = {"get", link},
                                .setEnv = kKeepFreedMemory,
                                .unsetEnv = kClearedVariables,
                                .directory = path("")};
    invocation.setEnv.insert(c.env.begin(), c.env.end());
    auto run = test::RunAndSearchMemoryAtExit(invocation, needles);
    ASSERT_TRUE(run) << run.error().message();
    EXPECT_EQ(run->run.exitStatus, 0) << run->run.err;
    EXPECT_EQ(run->run.err, "deleted from the server\nsaved secret.bin\n");
    EXPECT_EQ(readFile("secret.bin"), data);
    EXPECT_EQ(run->found, c.found);
    std::filesystem::remove(path("secret.bin"));
  }
}

} // namespace
} // namespace lumivane::e2e
