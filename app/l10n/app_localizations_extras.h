#pragma once

#include <string>

#include "app/l10n/app_localizations.h"

namespace kelvara {

// Hand-written labels over the active texts. Each speaks Chinese when the texts' localeName
// starts with "zh", else English.

// Weekday 1 (Monday) to 7 (Sunday): "Mon" … "Sun"; Chinese "周一" … "周日".
std::string weekdayLabel(const AppLocalizations& strings, int weekday);
// Weekday 1 to 7: "Mon" … "Sun"; Chinese the day's character alone, "一" … "日".
std::string weekdayShortLabel(const AppLocalizations& strings, int weekday);
// Day of the month with its English ordinal suffix ("1st", "12th", "22nd"); Chinese "1号".
std::string monthDayLabel(const AppLocalizations& strings, int day);
// The full hour as a time of day: "09:00" on the 24-hour clock in both languages, "9:00 AM" /
// "上午9:00" on the 12-hour clock.
std::string reminderHourLabel(const AppLocalizations& strings, int hour, bool use12Hour);
// The age of the leaderboard data: "Just now" under a minute, "5m ago", "2h ago";
// Chinese "刚刚更新", "5 分钟前", "2 小时前".
std::string leaderboardUpdatedAgo(const AppLocalizations& strings, int minutes);

}  // namespace kelvara
