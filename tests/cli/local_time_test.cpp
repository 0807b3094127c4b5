/*
 * Checks that FormatRfc1123Local writes a UTC instant in the zone named by TZ, with that zone's
 * abbreviation at the end. Each case sets TZ through a scoped guard, formats one instant and lets
 * the guard restore the variable before the next case. TZ belongs to the whole process, so these
 * cases must not run alongside other threads that use the environment or local time.
 */
#include "cli/local_time.hpp"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace lumivane::cli {
namespace {

using std::chrono::sys_days;
using namespace std::chrono_literals;

// Sets TZ for the test and puts the old value back.
class LocalZone {
public:
  explicit LocalZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) {
      // Copied, since the setenv below may invalidate the pointer that getenv returned.
      old_ = old;
    }
    setenv("TZ", tz, 1);
    // Makes the C library read TZ again; changing the variable alone need not affect later
    // conversions.
    tzset();
  }
  ~LocalZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

private:
  // Empty means TZ was not set at all, which differs from being set to an empty string.
  std::optional<std::string> old_;
};

// POSIX zone strings count hours west of Greenwich, so "-5:30" lies east: 10:05:09 UTC becomes
// 15:35:09. "EST5EDT" gives 05:05:09 in winter, and 19:00 from 23:00 UTC in July.
TEST(FormatRfc1123Local, WritesTheLocalZone) {
  const std::chrono::sys_seconds winter{sys_days{std::chrono::year{2026} / 12 / 22} + 10h + 5min +
                                        9s};
  const std::chrono::sys_seconds summer{sys_days{std::chrono::year{2026} / 7 / 4} + 23h};
  const std::chrono::sys_seconds zero{sys_days{std::chrono::year{1} / 1 / 1}};
  // Before 1970, a negative time_t, and after January 2038, past what a 32-bit one holds.
  const std::chrono::sys_seconds landing{sys_days{std::chrono::year{1969} / 7 / 20} + 20h + 17min +
                                         40s};
  const std::chrono::sys_seconds leap{sys_days{std::chrono::year{2040} / 2 / 29} + 12h};
  struct Case {
    const char* tz;
    std::chrono::sys_seconds t;
    std::string text;
  } cases[] = {
      {"UTC0", winter, "Tue, 22 Dec 2026 10:05:09 UTC"},
      {"EST5EDT,M3.2.0,M11.1.0", winter, "Tue, 22 Dec 2026 05:05:09 EST"},
      {"EST5EDT,M3.2.0,M11.1.0", summer, "Sat, 04 Jul 2026 19:00:00 EDT"},
      {"<+0530>-5:30", winter, "Tue, 22 Dec 2026 15:35:09 +0530"},
      {"UTC0", zero, "Mon, 01 Jan 0001 00:00:00 UTC"},
      {"UTC0", landing, "Sun, 20 Jul 1969 20:17:40 UTC"},
      {"EST5EDT,M3.2.0,M11.1.0", leap, "Wed, 29 Feb 2040 07:00:00 EST"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz);
    LocalZone zone(c.tz);
    EXPECT_EQ(FormatRfc1123Local(c.t), c.text);
  }
}

} // namespace
} // namespace lumivane::cli
