/*
 * Formats a UTC instant through the C library's broken-down local time, with its own English day
 * and month names so that the locale has no effect.
 */
#include "cli/local_time.hpp"

#include <array>
#include <cstdio>
#include <ctime>

namespace lumivane::cli {
namespace {

constexpr std::array<const char*, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// For -16200 seconds the sign is '-' and the 270 minutes give "-0430"; % 100 holds the hours to
// two digits.
std::string offsetText(long seconds) {
  const char sign = seconds < 0 ? '-' : '+';
  const long minutes = (seconds < 0 ? -seconds : seconds) / 60;
  char buf[8];
  std::snprintf(buf, sizeof buf, "%c%02ld%02ld", sign, minutes / 60 % 100, minutes % 60);
  return buf;
}

} // namespace

std::string FormatRfc1123Local(std::chrono::sys_seconds t) {
  const std::time_t seconds = static_cast<std::time_t>(t.time_since_epoch().count());
  std::tm tm{};
  if (localtime_r(&seconds, &tm) == nullptr) {
    // Falls back to UTC; the zone below comes from the same tm, so it matches the time shown.
    gmtime_r(&seconds, &tm);
  }
  const std::string zone =
      tm.tm_zone != nullptr && *tm.tm_zone != '\0' ? tm.tm_zone : offsetText(tm.tm_gmtoff);
  char buf[64];
  // tm_year counts from 1900; widening it first keeps the sum from overflowing int.
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04lld %02d:%02d:%02d ", kWeekdays[tm.tm_wday % 7],
                tm.tm_mday, kMonths[tm.tm_mon % 12], static_cast<long long>(tm.tm_year) + 1900,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf + zone;
}

} // namespace lumivane::cli
