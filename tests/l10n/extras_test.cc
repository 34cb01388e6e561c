/*
 * Tests the extra label helpers for weekdays, ordinal month days, reminder hours and leaderboard
 * age, each in English and Chinese.
 */
#include "app/l10n/app_localizations_extras.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/l10n/app_localizations_en.h"
#include "app/l10n/app_localizations_zh.h"

namespace kelvara {
namespace {

struct LabelCase {
  int value;
  const char* english;
  const char* chinese;
};

const AppLocalizationsEn kEnglish;
const AppLocalizationsZh kChinese;

// Weekdays run 1 = Monday to 7 = Sunday. English short forms equal the full ones, while Chinese
// drops 周. Values outside 1–7 throw std::out_of_range.
TEST(AppLocalizationsExtras, WeekdayLabels) {
  const std::vector<LabelCase> full = {{1, "Mon", "周一"}, {2, "Tue", "周二"}, {3, "Wed", "周三"},
                                       {4, "Thu", "周四"}, {5, "Fri", "周五"}, {6, "Sat", "周六"},
                                       {7, "Sun", "周日"}};
  for (const auto& c : full) {
    EXPECT_EQ(weekdayLabel(kEnglish, c.value), c.english);
    EXPECT_EQ(weekdayLabel(kChinese, c.value), c.chinese);
  }
  const std::vector<LabelCase> shortForms = {{1, "Mon", "一"}, {4, "Thu", "四"}, {7, "Sun", "日"}};
  for (const auto& c : shortForms) {
    EXPECT_EQ(weekdayShortLabel(kEnglish, c.value), c.english);
    EXPECT_EQ(weekdayShortLabel(kChinese, c.value), c.chinese);
  }
  EXPECT_THROW(weekdayLabel(kEnglish, 0), std::out_of_range);
  EXPECT_THROW(weekdayShortLabel(kChinese, 8), std::out_of_range);
}

// English ordinals use the last digit, except when the last two digits are 11–13, which take "th":
// 111 and 112 give th, while 101 gives st. Chinese appends 号 to the number.
TEST(AppLocalizationsExtras, MonthDayOrdinals) {
  const std::vector<LabelCase> cases = {
      {1, "1st", "1号"},   {2, "2nd", "2号"},   {3, "3rd", "3号"},   {4, "4th", "4号"},
      {11, "11th", "11号"}, {12, "12th", "12号"}, {13, "13th", "13号"}, {21, "21st", "21号"},
      {22, "22nd", "22号"}, {23, "23rd", "23号"}, {30, "30th", "30号"}, {31, "31st", "31号"},
      {111, "111th", "111号"}, {112, "112th", "112号"}, {101, "101st", "101号"}};
  for (const auto& c : cases) {
    EXPECT_EQ(monthDayLabel(kEnglish, c.value), c.english);
    EXPECT_EQ(monthDayLabel(kChinese, c.value), c.chinese);
  }
}

// With the 12-hour flag off, hours are zero-padded to two digits and read the same in both
// languages.
TEST(AppLocalizationsExtras, ReminderHoursArePaddedInBothLanguages) {
  const std::vector<LabelCase> cases = {{0, "00:00", "00:00"}, {9, "09:00", "09:00"},
                                        {10, "10:00", "10:00"}, {23, "23:00", "23:00"}};
  for (const auto& c : cases) {
    EXPECT_EQ(reminderHourLabel(kEnglish, c.value, false), c.english);
    EXPECT_EQ(reminderHourLabel(kChinese, c.value, false), c.chinese);
  }
}

// Zero and negative minutes read "just now". Under 60 shows minutes, and from 60 up shows whole
// hours rounded down (119 gives 1h). No unit above hours, so 1500 shows 25h.
TEST(AppLocalizationsExtras, LeaderboardAgeInMinutesAndWholeHours) {
  const std::vector<LabelCase> cases = {
      {-5, "Just now", "刚刚更新"},   {0, "Just now", "刚刚更新"},  {1, "1m ago", "1 分钟前"},
      {5, "5m ago", "5 分钟前"},      {59, "59m ago", "59 分钟前"}, {60, "1h ago", "1 小时前"},
      {119, "1h ago", "1 小时前"},    {120, "2h ago", "2 小时前"},  {180, "3h ago", "3 小时前"},
      {1500, "25h ago", "25 小时前"}};
  for (const auto& c : cases) {
    EXPECT_EQ(leaderboardUpdatedAgo(kEnglish, c.value), c.english) << c.value;
    EXPECT_EQ(leaderboardUpdatedAgo(kChinese, c.value), c.chinese) << c.value;
  }
}

}  // namespace
}  // namespace kelvara
