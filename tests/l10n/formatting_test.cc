/*
 * Tests parameterised texts, date and time formatting, and plural rules in English and Chinese.
 * Each case runs the same formatter against both localization classes, and the locale helpers are
 * checked for date skeletons, 12- and 24-hour times and plural categories.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/l10n/app_localizations_en.h"
#include "app/l10n/app_localizations_zh.h"
#include "app/l10n/locale_formatting.h"

namespace kelvara {
namespace {

using namespace std::chrono;

// A labelled case: the formatter is called once with each localization, and the label tags any
// failure.
struct FormatCase {
  const char* what;
  std::function<std::string(const AppLocalizations&)> format;
  const char* english;
  const char* chinese;
};

TEST(AppLocalizationsFormatting, CountsPluralsAndInsertedTextsInBothLanguages) {
  const AppLocalizationsEn en;
  const AppLocalizationsZh zh;
  // Lambdas take auto&, so each one works with whichever localization the loop passes.
  const std::vector<FormatCase> cases = {
      {"reminderDaysNBefore 1", [](auto& s) { return s.reminderDaysNBefore(1); },
       "1 day before", "提前 1 天"},
      {"reminderDaysNBefore 0", [](auto& s) { return s.reminderDaysNBefore(0); },
       "0 days before", "提前 0 天"},
      {"reminderDaysNBefore -1", [](auto& s) { return s.reminderDaysNBefore(-1); },
       "-1 days before", "提前 -1 天"},
      {"reminderDaysNBefore 2", [](auto& s) { return s.reminderDaysNBefore(2); },
       "2 days before", "提前 2 天"},
      {"pomodoroCounters", [](auto& s) { return s.pomodoroCounters(3, 120); },
       "#3 today · #120 in basket", "今日第 3 个 · 仓库第 120 个"},
      {"pomodoroCounters no grouping", [](auto& s) { return s.pomodoroCounters(1, 12345); },
       "#1 today · #12345 in basket", "今日第 1 个 · 仓库第 12345 个"},
      {"todayCompletedCount 1", [](auto& s) { return s.todayCompletedCount(1); },
       "1 pomodoro completed today", "今日已完成 1 个番茄"},
      {"todayCompletedCount 0", [](auto& s) { return s.todayCompletedCount(0); },
       "0 pomodoros completed today", "今日已完成 0 个番茄"},
      {"todayHarvestSummary 1/1", [](auto& s) { return s.todayHarvestSummary(1, 1); },
       "Today: 1 tomato, 1 todo", "今日收获 1 个番茄，1 个土豆"},
      {"todayHarvestSummary 0/2", [](auto& s) { return s.todayHarvestSummary(0, 2); },
       "Today: 0 tomatoes, 2 todos", "今日收获 0 个番茄，2 个土豆"},
      {"todayHarvestSummary 5/1", [](auto& s) { return s.todayHarvestSummary(5, 1); },
       "Today: 5 tomatoes, 1 todo", "今日收获 5 个番茄，1 个土豆"},
      {"potatoRankingTitle", [](auto& s) { return s.potatoRankingTitle("May"); },
       "Top 10 todos (May)", "May土豆排行 Top10"},
      {"periodTagTitle", [](auto& s) { return s.periodTagTitle("2024"); },
       "2024 tag distribution", "2024标签分布"},
      {"pomodoroMinutes", [](auto& s) { return s.pomodoroMinutes(25); },
       "25-min pomodoro", "番茄 25 分钟"},
      {"rangeDetailSheetTitle", [](auto& s) { return s.rangeDetailSheetTitle("1/15"); },
       "Details · 1/15", "详情 · 1/15"},
      {"confirmDeleteDaysMsg", [](auto& s) { return s.confirmDeleteDaysMsg(1, 1); },
       "Delete 1 day(s), 1 pomodoro record(s)?", "删除选中的 1 天，共 1 个番茄记录？"},
      {"confirmDeleteSelectedMsg", [](auto& s) { return s.confirmDeleteSelectedMsg(4); },
       "Delete 4 selected pomodoro record(s)?", "删除选中的 4 个番茄记录？"},
      {"confirmDeleteTasksMsg 1", [](auto& s) { return s.confirmDeleteTasksMsg(1); },
       "Delete 1 selected todo?", "删除选中的 1 个土豆？"},
      {"confirmDeleteTasksMsg 3", [](auto& s) { return s.confirmDeleteTasksMsg(3); },
       "Delete 3 selected todos?", "删除选中的 3 个土豆？"},
      {"confirmUncompleteTasksMsg 1", [](auto& s) { return s.confirmUncompleteTasksMsg(1); },
       "Mark 1 todo as not done?", "取消选中的 1 个土豆的完成状态？"},
      {"confirmUncompleteTasksMsg 0", [](auto& s) { return s.confirmUncompleteTasksMsg(0); },
       "Mark 0 todos as not done?", "取消选中的 0 个土豆的完成状态？"},
      {"minutesLabel", [](auto& s) { return s.minutesLabel(45); }, "45 min", "45 分钟"},
      {"leaderboardCountryStats 1", [](auto& s) { return s.leaderboardCountryStats(1, "3.5"); },
       "1 user · 3.5 🍅/person", "1 人 · 人均 3.5 🍅"},
      {"leaderboardCountryStats 12", [](auto& s) { return s.leaderboardCountryStats(12, "3.5"); },
       "12 users · 3.5 🍅/person", "12 人 · 人均 3.5 🍅"},
      {"leaderboardAvgPerDay", [](auto& s) { return s.leaderboardAvgPerDay("2.1"); },
       "(2.1/day)", "(2.1/天)"},
  };
  // The English text is checked first and then the Chinese one, both tagged with the case label.
  for (const auto& c : cases) {
    EXPECT_EQ(c.format(en), c.english) << c.what;
    EXPECT_EQ(c.format(zh), c.chinese) << c.what;
  }
}

// English dates are month/day/year and Chinese ones year/month/day, neither zero-padded. A week
// range may span a year end. English uses an en dash, while Chinese uses a hyphen inside
// full-width parentheses.
TEST(AppLocalizationsFormatting, DatesUseTheLocalesNumericForms) {
  const AppLocalizationsEn en;
  const AppLocalizationsZh zh;
  EXPECT_EQ(en.formatLongDate(2024y / January / 15), "1/15/2024");
  EXPECT_EQ(zh.formatLongDate(2024y / January / 15), "2024/1/15");
  EXPECT_EQ(en.formatLongDate(1999y / December / 31), "12/31/1999");
  EXPECT_EQ(en.thisWeekRange(2024y / December / 30, 2025y / January / 5), "Week (12/30 – 1/5)");
  EXPECT_EQ(zh.thisWeekRange(2024y / December / 30, 2025y / January / 5), "周（12/30 - 1/5）");
}

// Skeletons expand per language: yMMMM gives "March 2024" or "2024年3月", and Hm gives padded
// 24-hour time. An impossible date such as 29 February 2023 throws std::invalid_argument.
TEST(LocaleFormatting, SkeletonsOfTheWarehouseAndTimeOfDay) {
  EXPECT_EQ(formatDateSkeleton("en", "yMMMM", 2024y / March / 1), "March 2024");
  EXPECT_EQ(formatDateSkeleton("zh", "yMMMM", 2024y / March / 1), "2024年3月");
  EXPECT_EQ(formatDateSkeleton("en", "Hm", 2024y / March / 1, hours(9) + minutes(5)), "09:05");
  EXPECT_EQ(formatDateSkeleton("zh", "Hm", 2024y / March / 1, hours(23) + minutes(59)), "23:59");
  EXPECT_THROW(formatDateSkeleton("en", "yMd", 2023y / February / 29), std::invalid_argument);
}

// With the switch off, both languages give padded 24-hour time. With it on, 0:05 becomes 12:05 AM
// and noon is PM. Chinese puts 上午 or 下午 before the time with no space.
TEST(LocaleFormatting, TimesOfDayFollowThe12HourSwitch) {
  struct Case {
    TimeOfDay time;
    const char* off;
    const char* english;
    const char* chinese;
  };
  const Case cases[] = {
      {{9, 0}, "09:00", "9:00 AM", "上午9:00"},    {{0, 5}, "00:05", "12:05 AM", "上午12:05"},
      {{12, 0}, "12:00", "12:00 PM", "下午12:00"}, {{13, 30}, "13:30", "1:30 PM", "下午1:30"},
      {{23, 59}, "23:59", "11:59 PM", "下午11:59"}, {{11, 59}, "11:59", "11:59 AM", "上午11:59"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.off);
    EXPECT_EQ(formatTimeOfDay("en", c.time, false), c.off);
    EXPECT_EQ(formatTimeOfDay("zh", c.time, false), c.off);
    EXPECT_EQ(formatTimeOfDay("en", c.time, true), c.english);
    EXPECT_EQ(formatTimeOfDay("zh", c.time, true), c.chinese);
  }
}

// English uses "one" for 1 and −1 and "other" for all else, while Chinese always uses "other".
// choosePlural picks the singular only for exactly 1, so −1 gets the plural.
TEST(LocaleFormatting, PluralRulesOfEnglishAndChinese) {
  struct Case {
    const char* locale;
    int64_t count;
    PluralCategory category;
  };
  for (const Case& c : std::vector<Case>{{"en", 1, PluralCategory::one},
                                         {"en", 0, PluralCategory::other},
                                         {"en", 2, PluralCategory::other},
                                         {"en", 101, PluralCategory::other},
                                         {"en", -1, PluralCategory::one},
                                         {"zh", 1, PluralCategory::other},
                                         {"zh", 2, PluralCategory::other}}) {
    EXPECT_EQ(pluralCategory(c.locale, c.count), c.category) << c.locale << " " << c.count;
  }
  EXPECT_EQ(choosePlural(1, "one", "other"), "one");
  EXPECT_EQ(choosePlural(-1, "one", "other"), "other") << "the singular texts spell out the 1";
}

}  // namespace
}  // namespace kelvara
