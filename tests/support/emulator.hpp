#pragma once

#include <cstdlib>
#include <string>

namespace lumivane::test {

// The emulator that runs the test programs and the program under test (qemu-user for a cross
// build), as CTest names it in LUMIVANE_TEST_EMULATOR; empty when they run natively. Some of
// what the tests watch from outside (ptrace, /proc of the child) shows the emulator instead.
inline std::string Emulator() {
  const char* name = std::getenv("LUMIVANE_TEST_EMULATOR");
  return name != nullptr ? name : "";
}

// `err` without the line that qemu-user writes on its program's standard error when a signal
// ends the program with a core dump: that line is the emulator's, not the program's.
inline std::string WithoutEmulatorReport(std::string err) {
  if (!Emulator().empty()) {
    if (const auto at = err.find("qemu: uncaught target signal"); at != std::string::npos) {
      const auto end = err.find('\n', at);
      err.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    }
  }
  return err;
}

} // namespace lumivane::test
