/*
 * Converts between calendar dates and date-time values, which count days from 1899-12-30 with the
 * time of day as the fraction, and fills text templates with a date's parts. DateNow and
 * DateFromParts build a value from the local clock or from given parts. DateTimePartsFromDate goes
 * the other way: it takes a straight count of seconds and turns it into whole days and a time of
 * day. Both directions pass through a day count from 1970-01-01, shifted by kDateEpochDays.
 * DateToUnixTime and FormatDateTime both start from these parts.
 */
#include "foundation/date_time.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>

#include "foundation/keyword_lists.h"
#include "foundation/text_utils.h"
#include "platform/core/desktop.h"

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Moving January and February to the end of the previous year puts the leap day last in the
  // year. Example for 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, result
  // 584388 + 135080 − 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  // Subtracting 146096 first makes the division round down, so negative day counts fall into the
  // earlier era.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// Day 0 of the date-time values, 1899-12-30, counted from 1970-01-01.
constexpr int64_t kDateEpochDays = -25569;

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  // Rounds toward minus infinity. Example: FloorDiv(-1, 86400) is -1, so second -1 is 23:59:59 of
  // the previous day, not of day 0.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Seconds since 1899-12-30 00:00 on a straight time line. A negative value counts its whole days
// backwards but its time of day forwards (-1.25 is 1899-12-29 06:00).
int64_t LinearSeconds(double date) {
  const double whole = std::trunc(date);
  const double fraction = std::fabs(date - whole);
  return static_cast<int64_t>(std::llround(whole * 86400.0 + fraction * 86400.0));
}

}  // namespace

double DateNow() {
  const int64_t ms = UnixTimeMs();
  int64_t seconds = ms / 1000;
  int64_t rest = ms % 1000;
  // Before 1970, ms % 1000 is negative, so a second is borrowed to keep rest between 0 and 999.
  if (rest < 0) {
    rest += 1000;
    --seconds;
  }
  const time_t now = static_cast<time_t>(seconds);
  tm local{};
  localtime_r(&now, &local);
  return DateFromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                       local.tm_min, local.tm_sec, static_cast<int>(rest));
}

double DateFromParts(int year, int month, int day, int hour, int minute, int second,
                     int millisecond) {
  const int64_t days = DaysFromCivil(year, month, day) - kDateEpochDays;
  const double fraction = (hour * 3600.0 + minute * 60.0 + second + millisecond / 1000.0) / 86400.0;
  // A negative day count subtracts its fraction, matching LinearSeconds: day -1 at 06:00 gives
  // -1.25.
  return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

int64_t DateToUnixTime(double date) {
  rg_DorvaneRiJiShiJianLei parts;
  parts.DateTimePartsFromDate(date);
  tm local{};
  local.tm_year = parts.year - 1900;
  local.tm_mon = parts.month - 1;
  local.tm_mday = parts.day;
  local.tm_hour = parts.hour;
  local.tm_min = parts.minute;
  local.tm_sec = parts.second;
  // -1 lets mktime decide whether daylight saving applies to that date.
  local.tm_isdst = -1;
  const time_t utc = mktime(&local);
  if (utc != static_cast<time_t>(-1)) return static_cast<int64_t>(utc);
  // Outside what the C library converts: take the current offset from UTC.
  time_t now = time(nullptr);
  tm nowLocal{};
  localtime_r(&now, &nowLocal);
  const int64_t clamped = LinearSeconds(std::clamp(date, kMinDateValue, kMaxDateValue));
  // Seconds since 1899-12-30 plus kDateEpochDays days give local seconds since 1970; removing
  // today's UTC offset turns them into UTC.
  return clamped + kDateEpochDays * 86400 - nowLocal.tm_gmtoff;
}

void rg_DorvaneRiJiShiJianLei::DateTimePartsFromDate(double date) {
  if (std::isnan(date)) {
    Reset();
    return;
  }
  date = std::clamp(date, kMinDateValue, kMaxDateValue);
  const int64_t seconds = LinearSeconds(date);
  const int64_t days = FloorDiv(seconds, 86400);
  // With the floored day count, secondOfDay always lies between 0 and 86399.
  const int64_t secondOfDay = seconds - days * 86400;
  CivilFromDays(days + kDateEpochDays, year, month, day);
  hour = static_cast<int32_t>(secondOfDay / 3600);
  minute = static_cast<int32_t>(secondOfDay / 60 % 60);
  second = static_cast<int32_t>(secondOfDay % 60);
}

std::u16string rg_DorvaneRiJiShiJianLei::DateTimeFillTemplate(
    std::u16string_view templateText) const {
  std::u16string result(templateText);
  result = ReplaceInCopy(result, u"[年]", FormatTwoDigits(year));
  result = ReplaceInCopy(result, u"[月]", FormatTwoDigits(month));
  result = ReplaceInCopy(result, u"[日]", FormatTwoDigits(day));
  result = ReplaceInCopy(result, u"[时]", FormatTwoDigits(hour));
  result = ReplaceInCopy(result, u"[分]", FormatTwoDigits(minute));
  result = ReplaceInCopy(result, u"[秒]", FormatTwoDigits(second));
  return result;
}

std::u16string FormatDateTime(std::u16string_view templateText, double date) {
  // Not "!(date >= 1.0)": a NaN is no date below 1.0, and its parts show as "x".
  if (date < 1.0) date = DateNow();
  rg_DorvaneRiJiShiJianLei parts;
  parts.DateTimePartsFromDate(date);
  return parts.DateTimeFillTemplate(templateText);
}
