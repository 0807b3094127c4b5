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

} // namespace lumivane::test
