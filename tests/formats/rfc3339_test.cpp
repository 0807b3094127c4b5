#include "formats/rfc3339.hpp"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

using namespace std::chrono;

TEST(ParseRfc3339, ReadsUtcTimesFractionsAndOffsets) {
  const sys_seconds tenUtc = sys_days{2026y / December / 22} + 10h;
  struct Case {
    std::string text;
    sys_seconds want;
  } cases[] = {
      {"2026-12-22T10:00:00Z", tenUtc},
      {"2026-12-22T10:00:00.999999999999Z", tenUtc}, // the fraction is dropped, not rounded
      {"2026-12-22T10:00:00.5+00:00", tenUtc},
      {"2026-12-22T11:30:00+01:30", tenUtc},
      {"2026-12-22T05:00:00-05:00", tenUtc},
      {"2026-12-23T09:59:59+23:59", tenUtc + 59s}, // the largest offset
      {"2024-02-29T00:00:00Z", sys_days{2024y / February / 29}},
      {"0000-01-01T00:00:00Z", sys_days{year{0} / January / 1}},
      {"9999-12-31T23:59:59Z", sys_days{year{9999} / December / 31} + 23h + 59min + 59s},
      {"0001-01-01T00:00:00Z", kZeroTime},
      // RFC 3339 section 5.6 allows "t" and "z" in lower case.
      {"2026-12-22t10:00:00z", tenUtc},
      {"2026-12-22t10:00:00Z", tenUtc},
      {"2026-12-22T10:00:00.5z", tenUtc},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto t = ParseRfc3339(c.text);
    ASSERT_TRUE(t) << t.error().message();
    EXPECT_EQ(*t, c.want);
  }
}

TEST(ParseRfc3339, RefusesEverythingElse) {
  const std::string layout =
      "bad RFC 3339 time: want YYYY-MM-DDThh:mm:ss[.fraction] and Z or a +hh:mm offset";
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"", layout},
      {"2026-12-22T10:00:00", layout},      // no zone
      {"2026-12-22T10:00:00Z ", layout},    // trailing text
      {"2026-12-22 10:00:00Z", layout},     // blank for "T"
      {"2026-12-22T10:00:00.Z", layout},    // a full stop needs digits
      {"2026-12-22T10:00:00,5Z", layout},   // a comma before the fraction
      {"2026-12-22x10:00:00Z", layout},     // another letter for "T"
      {"2026-12-22T10:00:00y", layout},     // another letter for "Z"
      {"2026-12-22T10:00:00+0100", layout}, // offset without colon
      {"2026-12-22T10:00:00+01", layout},   // offset without minutes
      {"2026-12-22T1:00:00Z", layout},      // one-digit hour
      {"+2026-12-22T10:00:00Z", layout},    // signed year
      {"20261-12-22T10:00:00Z", layout},    // five-digit year
      {"2026-1a-22T10:00:00Z", layout},     // not digits
      {"2026-13-01T00:00:00Z", "bad RFC 3339 time: month out of range"},
      {"2026-00-01T00:00:00Z", "bad RFC 3339 time: month out of range"},
      {"2023-02-29T00:00:00Z", "bad RFC 3339 time: day out of range"},
      {"2026-04-31T00:00:00Z", "bad RFC 3339 time: day out of range"},
      {"2026-04-00T00:00:00Z", "bad RFC 3339 time: day out of range"},
      {"2026-12-22T24:00:00Z", "bad RFC 3339 time: hour out of range"},
      {"2026-12-22T10:60:00Z", "bad RFC 3339 time: minute out of range"},
      {"2026-12-22T10:00:60Z", "bad RFC 3339 time: second out of range"}, // no leap seconds
      {"2026-12-22T10:00:00+24:00", "bad RFC 3339 time: zone offset out of range"},
      {"2026-12-22T10:00:00-01:60", "bad RFC 3339 time: zone offset out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto t = ParseRfc3339(c.text);
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error().message(), c.message);
  }
}

} // namespace
} // namespace lumivane
