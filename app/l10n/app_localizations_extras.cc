/*
 * Produces weekday, day-of-month, reminder-hour and leaderboard-age labels without rows in the
 * texts table. The language is chosen by whether localeName begins with "zh", so any
 * AppLocalizations named that way gets Chinese. Both weekday functions share one range check and
 * two seven-entry tables ordered Monday first.
 */
#include "app/l10n/app_localizations_extras.h"

#include "app/l10n/locale_formatting.h"

#include <array>
#include <stdexcept>
#include <string_view>

namespace kelvara {
namespace {

constexpr std::array<std::string_view, 7> kEnglishWeekdays{"Mon", "Tue", "Wed", "Thu",
                                                           "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> kChineseWeekdays{"一", "二", "三", "四",
                                                           "五", "六", "日"};

bool speaksChinese(const AppLocalizations& strings) {
  return std::string_view(strings.localeName()).starts_with("zh");
}

// Weekdays outside 1..7 are the caller's error; they raise instead of reading past the table.
size_t weekdayIndex(int weekday) {
  if (weekday < 1 || weekday > 7) {
    throw std::out_of_range("weekday must be 1 to 7, got " + std::to_string(weekday));
  }
  return static_cast<size_t>(weekday - 1);
}

std::string_view englishOrdinalSuffix(int day) {
  const int lastTwo = day % 100;
  // Endings 11, 12 and 13 take "th" although they end in 1, 2 and 3, so 12 gives "12th" while 22
  // gives "22nd".
  if (lastTwo == 11 || lastTwo == 12 || lastTwo == 13) return "th";
  switch (day % 10) {
    case 1: return "st";
    case 2: return "nd";
    case 3: return "rd";
    default: return "th";
  }
}

}  // namespace

std::string weekdayLabel(const AppLocalizations& strings, int weekday) {
  const size_t index = weekdayIndex(weekday);
  // The long Chinese form puts "周" before the character, so weekday 7 gives "周日".
  if (speaksChinese(strings)) return "周" + std::string(kChineseWeekdays[index]);
  return std::string(kEnglishWeekdays[index]);
}

std::string weekdayShortLabel(const AppLocalizations& strings, int weekday) {
  const size_t index = weekdayIndex(weekday);
  return std::string(speaksChinese(strings) ? kChineseWeekdays[index] : kEnglishWeekdays[index]);
}

std::string monthDayLabel(const AppLocalizations& strings, int day) {
  if (speaksChinese(strings)) return std::to_string(day) + "号";
  return std::to_string(day) + std::string(englishOrdinalSuffix(day));
}

std::string reminderHourLabel(const AppLocalizations& strings, int hour, bool use12Hour) {
  // Minute is always 0 here; hour 13 on the 12-hour clock gives "1:00 PM" in English.
  return formatTimeOfDay(strings.localeName(), TimeOfDay{hour, 0}, use12Hour);
}

std::string leaderboardUpdatedAgo(const AppLocalizations& strings, int minutes) {
  const bool zh = speaksChinese(strings);
  // A value of 0 or below gives the "just now" text and 59 gives "59m ago". From 60 to 119 the
  // result is "1h ago", because hours are cut down by integer division, not rounded.
  if (minutes < 1) return zh ? "刚刚更新" : "Just now";
  if (minutes >= 60) return std::to_string(minutes / 60) + (zh ? " 小时前" : "h ago");
  return std::to_string(minutes) + (zh ? " 分钟前" : "m ago");
}

}  // namespace kelvara
