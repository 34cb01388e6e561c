/*
 * Builds the Chinese texts that take numbers, dates or inserted texts. No method here calls
 * choosePlural, because each text has one form for every count; std::to_string inserts the numbers
 * as plain decimal integers. Dates go through formatDateSkeleton with localeName "zh", so the
 * locale's patterns set month-day order and separators.
 */
#include "app/l10n/app_localizations_zh.h"

#include "app/l10n/locale_formatting.h"

namespace kelvara {
namespace {

using std::to_string;

}  // namespace

// Chinese has a single form for every count.

std::string AppLocalizationsZh::reminderDaysNBefore(int days) const {
  // A value of 3 gives "提前 3 天"; the spaces around the number are part of the text.
  return "提前 " + to_string(days) + " 天";
}

std::string AppLocalizationsZh::pomodoroCounters(int todayOrdinal, int basketOrdinal) const {
  return "今日第 " + to_string(todayOrdinal) + " 个 · 仓库第 " + to_string(basketOrdinal) + " 个";
}

std::string AppLocalizationsZh::todayCompletedCount(int count) const {
  return "今日已完成 " + to_string(count) + " 个番茄";
}

std::string AppLocalizationsZh::thisWeekRange(std::chrono::year_month_day weekStart,
                                              std::chrono::year_month_day weekEnd) const {
  // Full-width brackets enclose the range, with an ASCII hyphen between the dates where the
  // English form uses an en dash.
  return "周（" + formatDateSkeleton(localeName(), "Md", weekStart) + " - " +
         formatDateSkeleton(localeName(), "Md", weekEnd) + "）";
}

std::string AppLocalizationsZh::formatLongDate(std::chrono::year_month_day date) const {
  return formatDateSkeleton(localeName(), "yMd", date);
}

std::string AppLocalizationsZh::todayHarvestSummary(int tomatoes, int todos) const {
  // Both counts are inserted unchanged before "个", so 2 and 0 give "今日收获 2 个番茄，0 个土豆".
  return "今日收获 " + to_string(tomatoes) + " 个番茄，" + to_string(todos) + " 个土豆";
}

std::string AppLocalizationsZh::potatoRankingTitle(std::string_view period) const {
  // The period is prepended with no space between, unlike the English form, which puts it in
  // brackets at the end.
  return std::string(period) + "土豆排行 Top10";
}

std::string AppLocalizationsZh::periodTagTitle(std::string_view period) const {
  return std::string(period) + "标签分布";
}

std::string AppLocalizationsZh::pomodoroMinutes(int minutes) const {
  return "番茄 " + to_string(minutes) + " 分钟";
}

std::string AppLocalizationsZh::rangeDetailSheetTitle(std::string_view rangeLabel) const {
  return "详情 · " + std::string(rangeLabel);
}

std::string AppLocalizationsZh::confirmDeleteDaysMsg(int days, int records) const {
  // For 2 and 9 this gives "删除选中的 2 天，共 9 个番茄记录？".
  return "删除选中的 " + to_string(days) + " 天，共 " + to_string(records) + " 个番茄记录？";
}

std::string AppLocalizationsZh::confirmDeleteSelectedMsg(int count) const {
  return "删除选中的 " + to_string(count) + " 个番茄记录？";
}

std::string AppLocalizationsZh::confirmDeleteTasksMsg(int count) const {
  return "删除选中的 " + to_string(count) + " 个土豆？";
}

std::string AppLocalizationsZh::confirmUncompleteTasksMsg(int count) const {
  return "取消选中的 " + to_string(count) + " 个土豆的完成状态？";
}

std::string AppLocalizationsZh::minutesLabel(int minutes) const { return to_string(minutes) + " 分钟"; }

std::string AppLocalizationsZh::leaderboardCountryStats(int users, std::string_view average) const {
  // The values 1 and "3.5" give "1 人 · 人均 3.5 🍅"; the average is inserted as the caller formatted
  // it.
  return to_string(users) + " 人 · 人均 " + std::string(average) + " 🍅";
}

std::string AppLocalizationsZh::leaderboardAvgPerDay(std::string_view average) const {
  return "(" + std::string(average) + "/天)";
}

}  // namespace kelvara
