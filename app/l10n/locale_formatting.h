#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/base/time_of_day.h"

namespace kelvara {

// A calendar date (and optionally a time of day) formatted with a CLDR skeleton such as
// "yMd", "Md", "Hm" or "yMMMM" in the locale named by `localeName` ("en", "zh"). The value
// is taken as wall-clock fields, so the process's time zone plays no part.
std::string formatDateSkeleton(std::string_view localeName, std::string_view skeleton,
                               std::chrono::year_month_day date,
                               std::chrono::minutes timeOfDay = std::chrono::minutes(0));

// A time of day as the 12-hour clock switch wants it: "09:00" and "21:05" on the 24-hour
// clock, whatever the language; on the 12-hour clock "9:00 AM" and "9:05 PM" in English,
// "上午9:00" and "下午9:05" in Chinese (midnight and noon are 12).
std::string formatTimeOfDay(std::string_view localeName, TimeOfDay time, bool use12Hour);

// How the program writes its times of day: in its language, on the 12-hour clock while the
// settings' switch is on. Every time of day a screen shows goes through formatTimeOfDay.
struct ClockStyle {
  std::string localeName = "en";
  bool use12Hour = false;
  bool operator==(const ClockStyle&) const = default;
};
inline std::string formatTimeOfDay(const ClockStyle& style, TimeOfDay time) {
  return formatTimeOfDay(style.localeName, time, style.use12Hour);
}

// The 12-hour clock's hour (1-12) and its half of the day, as the language writes them.
int twelveHourOf(int hour);
std::string dayPeriodLabel(std::string_view localeName, bool afternoon);  // "AM"/"PM", "上午"/"下午"
// Whether the language writes the half of the day before the hour (Chinese does).
bool dayPeriodComesFirst(std::string_view localeName);

enum class PluralCategory { zero, one, two, few, many, other };

// The CLDR plural category of a whole count in the language of `localeName`.
PluralCategory pluralCategory(std::string_view localeName, int64_t count);

// The singular form for a count of exactly 1, else the plural form. The English singular
// texts spell out the 1, so no other count may take them, not even one that CLDR's English
// rule files under "one" (it reads -1 as 1).
std::string choosePlural(int64_t count, std::string_view one, std::string_view other);

}  // namespace kelvara
