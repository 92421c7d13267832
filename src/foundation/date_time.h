// Date-time values (days since 1899-12-30 00:00, the fraction being the time of day), the local
// clock, and the date-time templates with the tokens [年] [月] [日] [时] [分] [秒].
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The usable range of a date-time value: 0100-01-01 to 9999-12-31.
inline constexpr double kMinDateValue = -657434.0;
inline constexpr double kMaxDateValue = 2958465.0;

// The current local date-time with its milliseconds, from the platform's wall clock (UnixTimeMs,
// which tests replace) in the local time zone.
double DateNow();

// The value of a local calendar date and time (proleptic Gregorian).
double DateFromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                     int millisecond = 0);
// Seconds since 1970-01-01 00:00 UTC of a local date-time value, rounded to the whole second.
int64_t DateToUnixTime(double date);

// A date split into its parts; -1 = not set or not convertible.
class rg_DorvaneRiJiShiJianLei {
 public:
  int32_t year = -1;
  int32_t month = -1;
  int32_t day = -1;
  int32_t hour = -1;
  int32_t minute = -1;
  int32_t second = -1;

  bool operator==(const rg_DorvaneRiJiShiJianLei&) const = default;
  void Reset() { *this = rg_DorvaneRiJiShiJianLei(); }

  // Sets the six parts from the date, clamped to the usable range; fractions of a second round
  // to the nearest second.
  void DateTimePartsFromDate(double date);
  // The template with every [年] [月] [日] [时] [分] [秒] replaced by the part: the year as is,
  // the others with two digits, an unset part as "x".
  std::u16string DateTimeFillTemplate(std::u16string_view templateText) const;
};

// The template filled from the date; a date below 1.0 stands for now.
std::u16string FormatDateTime(std::u16string_view templateText, double date);

// The ready-made templates.
inline constexpr char16_t DateTimeTemplateCompact[] = u"[年][月][日][时][分][秒]";
inline constexpr char16_t DateTimeTemplateSlash[] = u"[年]/[月]/[日] [时]:[分]:[秒]";
inline constexpr char16_t DateTimeTemplateDash[] = u"[年]-[月]-[日] [时]:[分]:[秒]";
inline constexpr char16_t DateTimeTemplateChinese[] = u"[年]年[月]月[日]日[时]时[分]分[秒]秒";
inline constexpr char16_t DateTimeTemplateAllSlash[] = u"[年]/[月]/[日]/[时]/[分]/[秒]";
inline constexpr char16_t DateTimeTemplateAllDash[] = u"[年]-[月]-[日]-[时]-[分]-[秒]";
inline constexpr char16_t DateTemplateSlash[] = u"[年]/[月]/[日]";
inline constexpr char16_t DateTemplateDash[] = u"[年]-[月]-[日]";
inline constexpr char16_t DateTemplateChinese[] = u"[年]年[月]月[日]日";
inline constexpr char16_t TimeTemplateColon[] = u"[时]:[分]:[秒]";
inline constexpr char16_t TimeTemplateDash[] = u"[时]-[分]-[秒]";
inline constexpr char16_t TimeTemplateChinese[] = u"[时]时[分]分[秒]秒";
inline constexpr char16_t DateTemplateCompact[] = u"[年][月][日]";
inline constexpr char16_t TimeTemplateCompact[] = u"[时][分][秒]";
