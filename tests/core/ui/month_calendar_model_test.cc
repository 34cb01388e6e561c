#include "app/core/ui/month_calendar_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/ui/month_calendar_texts.h"

namespace kelvara {
namespace {

DateTime day(int64_t y, int m, int d) { return DateTime::local(y, m, d); }

// Yesterday to 1 January five years on, as the one-off calendar has it on 16 December 2026.
MonthCalendarModel december() { return MonthCalendarModel({day(2026, 12, 15), day(2032, 1, 1)}, day(2026, 12, 16)); }

// A click on a day outside the range keeps the day picked before; one inside picks it.
TEST(MonthCalendarModelTest, OnlyAvailableDaysCanBePicked) {
  struct Case {
    std::string name;
    int pagedMonths;
    int clicked;
    bool taken;
    DateTime chosen;
  };
  const std::vector<Case> cases = {
      {"10 December, before yesterday", 0, 10, false, day(2026, 12, 16)},
      {"14 December, the day before the first", 0, 14, false, day(2026, 12, 16)},
      {"15 December, yesterday", 0, 15, true, day(2026, 12, 15)},
      {"31 December", 0, 31, true, day(2026, 12, 31)},
      {"a day the month does not have", 0, 32, false, day(2026, 12, 16)},
      {"no day", 0, 0, false, day(2026, 12, 16)},
      {"1 January 2032, the last", 61, 1, true, day(2032, 1, 1)},
      {"2 January 2032, after the last", 61, 2, false, day(2026, 12, 16)},
      {"30 February is no day", 2, 30, false, day(2026, 12, 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MonthCalendarModel model = december();
    model.pageBy(c.pagedMonths);
    EXPECT_EQ(model.isAvailable(c.clicked), c.taken);
    EXPECT_EQ(model.pick(c.clicked), c.taken);
    EXPECT_EQ(model.chosen(), c.chosen);
  }
}

// Paging stops at the range's first and last months; the chosen day stays.
TEST(MonthCalendarModelTest, PagingStaysWithinTheMonthsOfTheRange) {
  MonthCalendarModel model = december();
  EXPECT_FALSE(model.canPage(-1));
  EXPECT_TRUE(model.canPage(1));
  model.pageBy(-1);
  EXPECT_EQ(model.shownYear(), 2026);
  EXPECT_EQ(model.shownMonth(), 12);
  model.pageBy(1);
  EXPECT_EQ(model.shownYear(), 2027);
  EXPECT_EQ(model.shownMonth(), 1);
  EXPECT_EQ(model.markedDay(), 0);
  model.page(2040, 5);
  EXPECT_EQ(model.shownYear(), 2032);
  EXPECT_EQ(model.shownMonth(), 1);
  EXPECT_FALSE(model.canPage(1));
  EXPECT_TRUE(model.canPage(-61));
  EXPECT_FALSE(model.canPage(-62));
  EXPECT_EQ(model.chosen(), day(2026, 12, 16));
}

// The keyboard's day: on the chosen day at first, moved by days and weeks within the range,
// kept on its day of the month by paging where the month and the range allow.
TEST(MonthCalendarModelTest, TheKeyboardsDayStaysOnAvailableDays) {
  struct Case {
    std::string name;
    std::vector<int> moves;  // days; 100 + n pages n months
    int64_t shownYear;
    int shownMonth;
    int cursor;
  };
  const std::vector<Case> cases = {
      {"opened", {}, 2026, 12, 16},
      {"a day back", {-1}, 2026, 12, 15},
      {"a week back stops at the first day", {-7}, 2026, 12, 15},
      {"a week on", {7}, 2026, 12, 23},
      {"into the next month", {7, 7}, 2026, 12, 30},
      {"over the month's end", {7, 7, 7}, 2027, 1, 6},
      {"paging from the 31st to February", {15, 102}, 2027, 2, 28},
      {"paging into the first month keeps within the range", {106, -6, -106}, 2026, 12, 15},
      {"the last day", {100 + 61, 7}, 2032, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MonthCalendarModel model = december();
    for (int move : c.moves) {
      if (move >= 50 || move <= -50) {
        model.pageBy(move > 0 ? move - 100 : move + 100);
      } else {
        model.moveCursor(move);
      }
    }
    EXPECT_EQ(model.shownYear(), c.shownYear);
    EXPECT_EQ(model.shownMonth(), c.shownMonth);
    EXPECT_EQ(model.cursorDay(), c.cursor);
    EXPECT_TRUE(model.isAvailable(model.cursorDay()));
    EXPECT_EQ(model.chosen(), day(2026, 12, 16)) << "moving the keyboard's day picks nothing";
  }
}

TEST(MonthCalendarModelTest, APickShowsItsMonthAndMovesTheKeyboardsDay) {
  MonthCalendarModel model = december();
  model.pageBy(2);
  ASSERT_TRUE(model.pick(9));
  EXPECT_EQ(model.chosen(), day(2027, 2, 9));
  EXPECT_EQ(model.markedDay(), 9);
  EXPECT_EQ(model.cursorDay(), 9);
  model.choose(day(2020, 1, 1));  // a given day is moved into the range
  EXPECT_EQ(model.chosen(), day(2026, 12, 15));
  EXPECT_EQ(model.shownMonth(), 12);
}

// Weeks run Monday to Sunday: the month's first day sits under its weekday, six weeks in all.
TEST(MonthCalendarModelTest, WeeksStartOnMonday) {
  struct Case {
    int64_t year;
    int month;
    int firstCell;  // the cell of the 1st
    int lastCell;   // the cell of the month's last day
  };
  const Case cases[] = {
      {2026, 12, 1, 31},  // Tuesday 1 December
      {2027, 2, 0, 27},   // Monday 1 February, 28 days: exactly four weeks
      {2027, 8, 6, 36},   // Sunday 1 August
      {2028, 2, 1, 29},   // Tuesday, a leap February
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
    MonthCalendarModel model({day(2000, 1, 1), day(2040, 1, 1)}, day(c.year, c.month, 1));
    for (int cell = 0; cell < MonthCalendarModel::kCells; ++cell) {
      const int expected = cell >= c.firstCell && cell <= c.lastCell ? cell - c.firstCell + 1 : 0;
      EXPECT_EQ(model.dayInCell(cell), expected) << cell;
    }
  }
}

// The month's name and the weekday row are the program's language, whatever the C library's.
TEST(MonthCalendarTextsTest, TitleAndWeekdaysFollowTheProgramsLanguage) {
  struct Case {
    const char* locale;
    int64_t year;
    int month;
    const char* title;
    std::array<std::string, 7> weekdays;
    const char* previous;
    const char* next;
  };
  const Case cases[] = {
      {"en", 2026, 12, "December 2026", {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}, "Previous month",
       "Next month"},
      {"en", 2027, 1, "January 2027", {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}, "Previous month",
       "Next month"},
      {"zh", 2026, 12, "2026年12月", {"一", "二", "三", "四", "五", "六", "日"}, "上个月", "下个月"},
      {"zh", 2027, 1, "2027年1月", {"一", "二", "三", "四", "五", "六", "日"}, "上个月", "下个月"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.title);
    EXPECT_EQ(monthCalendarTitle(c.locale, c.year, c.month), c.title);
    EXPECT_EQ(monthCalendarWeekdays(c.locale), c.weekdays);
    EXPECT_EQ(previousMonthLabel(c.locale), c.previous);
    EXPECT_EQ(nextMonthLabel(c.locale), c.next);
  }
}

}  // namespace
}  // namespace kelvara
