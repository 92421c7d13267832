/*
 * Tests dates held as day counts with a fractional time of day, where 1.0 is 1899-12-31 and 25569
 * is 1970-01-01. DateFromParts builds these values, and FormatDateTime and
 * rg_DorvaneRiJiShiJianLei fill bracketed templates from them. DateNow and DateToUnixTime link
 * them to a fake clock and the process time zone. Fixture tests run in UTC with the fake clock at
 * zero, and SetNow moves the clock so that values formatted as now give a known text.
 */
#include "foundation/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "platform/core/text.h"
#include "support/scoped_state.h"

namespace {

class DateTimeTest : public ::testing::Test {
 protected:
  // Turns a date into Unix milliseconds, so that the fake clock reads as exactly that date in the
  // current zone.
  void SetNow(double date) { clock_.set(UnixMsOfUtcDate(date)); }

  ScopedTimeZone zone_{"UTC0"};
  ScopedFakeClock clock_{0};
};

struct FormatCase {
  double date;
  const char16_t* templateText;
  const char* expected;
};

TEST_F(DateTimeTest, FormatsTemplates) {
  // The fixed date lies apart from the now set below, so any case that comes out as 2030-01-02
  // proves the now substitution.
  const double may7 = DateFromParts(2024, 5, 7, 9, 30, 5);
  SetNow(DateFromParts(2030, 1, 2, 3, 4, 5));
  // Unknown tokens such as [周] and an unclosed [月 stay as written, while [年] may repeat. Values
  // below 1 (0, -3.5, 0.99) format as now, and NaN leaves every part as x. Values past the last
  // day clamp to 9999-12-31 with the time dropped. 600 ms rounds 23:59:59 up into the next day.
  const FormatCase cases[] = {
      {may7, DateTimeTemplateDash, "2024-05-07 09:30:05"},
      {may7, DateTimeTemplateChinese, "2024年05月07日09时30分05秒"},
      {may7, DateTimeTemplateCompact, "20240507093005"},
      {may7, DateTimeTemplateSlash, "2024/05/07 09:30:05"},
      {may7, DateTimeTemplateAllSlash, "2024/05/07/09/30/05"},
      {may7, DateTimeTemplateAllDash, "2024-05-07-09-30-05"},
      {may7, DateTemplateSlash, "2024/05/07"},
      {may7, DateTemplateDash, "2024-05-07"},
      {may7, DateTemplateChinese, "2024年05月07日"},
      {may7, TimeTemplateColon, "09:30:05"},
      {may7, TimeTemplateDash, "09-30-05"},
      {may7, TimeTemplateChinese, "09时30分05秒"},
      {may7, DateTemplateCompact, "20240507"},
      {may7, TimeTemplateCompact, "093005"},
      {may7, u"[年]-[年] [周] [月", "2024-2024 [周] [月"},
      {DateFromParts(2024, 10, 1), DateTimeTemplateDash, "2024-10-01 00:00:00"},
      {1.0, DateTimeTemplateDash, "1899-12-31 00:00:00"},
      {1.5, DateTimeTemplateDash, "1899-12-31 12:00:00"},
      {0.0, DateTimeTemplateDash, "2030-01-02 03:04:05"},
      {-3.5, DateTimeTemplateDash, "2030-01-02 03:04:05"},
      {0.99, DateTimeTemplateDash, "2030-01-02 03:04:05"},
      {std::nan(""), DateTimeTemplateDash, "x-x-x x:x:x"},
      {3e6, DateTimeTemplateDash, "9999-12-31 00:00:00"},
      {2958465.75, DateTimeTemplateDash, "9999-12-31 00:00:00"},
      {DateFromParts(2000, 2, 29, 23, 59, 59, 600), DateTimeTemplateDash, "2000-03-01 00:00:00"},
      {DateFromParts(1900, 3, 1), DateTemplateDash, "1900-03-01"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(TextToUtf8(FormatDateTime(c.templateText, c.date)), c.expected);
  }
}

TEST_F(DateTimeTest, PartsOfEarlyAndClampedDates) {
  rg_DorvaneRiJiShiJianLei parts;
  // The year is written as it is, without padding to four digits.
  parts.DateTimePartsFromDate(-1e7);
  // -1e7 lies far below kMinDateValue, the value of 100-01-01, so it clamps to that day.
  EXPECT_EQ(TextToUtf8(parts.DateTimeFillTemplate(DateTimeTemplateDash)), "100-01-01 00:00:00");
  // Before day 0 the whole days count back and the time of day forward.
  parts.DateTimePartsFromDate(-1.25);
  EXPECT_EQ(TextToUtf8(parts.DateTimeFillTemplate(DateTimeTemplateDash)), "1899-12-29 06:00:00");
  // DateFromParts inverts this split: day -1 (1899-12-29) at 06:00 gives -(1 + 0.25), not -1 +
  // 0.25.
  EXPECT_DOUBLE_EQ(DateFromParts(1899, 12, 29, 6), -1.25);
  EXPECT_DOUBLE_EQ(DateFromParts(1970, 1, 1), 25569.0);
  EXPECT_DOUBLE_EQ(DateFromParts(100, 1, 1), kMinDateValue);
  EXPECT_DOUBLE_EQ(DateFromParts(9999, 12, 31), kMaxDateValue);
}

TEST_F(DateTimeTest, UnsetPartsShowAsX) {
  rg_DorvaneRiJiShiJianLei fresh;
  // A fresh object has no parts set, so every token fills as x while the text around it passes
  // through.
  EXPECT_EQ(fresh.DateTimeFillTemplate(u"[月]"), u"x");
  EXPECT_EQ(fresh.DateTimeFillTemplate(u"no tokens"), u"no tokens");
  rg_DorvaneRiJiShiJianLei set;
  set.DateTimePartsFromDate(45000);
  EXPECT_FALSE(set == fresh);
  // Reset clears the parts back to the fresh state, which == then sees as equal.
  set.Reset();
  EXPECT_TRUE(set == fresh);
}

TEST_F(DateTimeTest, UnixTimeOfALocalDate) {
  ScopedTimeZone east("UTC-8");  // eight hours east of UTC, no daylight saving
  EXPECT_EQ(DateToUnixTime(DateFromParts(1970, 1, 1, 8)), 0);
  // Local 17:30:05.5 is 09:30:05.5 UTC, that is 1715074205.5 seconds, and the half second rounds
  // up to 1715074206.
  EXPECT_EQ(DateToUnixTime(DateFromParts(2024, 5, 7, 17, 30, 5, 500)), 1715074206);
}

TEST(DateNow, FollowsTheFakeClockInTheLocalZone) {
  ScopedTimeZone east("UTC-8");
  ScopedFakeClock clock(int64_t{1715074205250});  // 2024-05-07 09:30:05.250 UTC
  // The clock's UTC milliseconds are shifted by the zone, so 09:30:05.250 UTC reads as
  // 17:30:05.250 local.
  EXPECT_DOUBLE_EQ(DateNow(), DateFromParts(2024, 5, 7, 17, 30, 5, 250));
  clock.set(-1);  // the last millisecond before 1970 still reads as that day
  EXPECT_DOUBLE_EQ(DateNow(), DateFromParts(1970, 1, 1, 7, 59, 59, 999));
}

TEST(DateNow, SystemClockIsCurrent) {
  const int64_t unixNow = static_cast<int64_t>(time(nullptr));
  // With no fake clock, DateNow follows real time, and the round trip through DateToUnixTime must
  // land within five seconds of time().
  EXPECT_NEAR(static_cast<double>(DateToUnixTime(DateNow())), static_cast<double>(unixNow), 5.0);
}

}  // namespace
