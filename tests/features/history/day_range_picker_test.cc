#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "app/features/history/screen/range_pickers.h"
#include "app/l10n/app_localizations.h"
#include "tests/support/month_calendar_probe.h"
#include "tests/support/real_input/real_input.h"
#include "tests/support/screen_fixture.h"

namespace kelvara::testing {
namespace {

// The day-range dialog of the warehouse under the display's real pointer. The clock stands at
// Friday 2025-03-14 10:00: the calendars offer 2000-01-01 to today.
class DayRangePickerTest : public ScreenTest {
 protected:
  PendingTask<std::optional<CustomRange>> open(const std::string& language) {
    auto picked = startTask(pickDayRange(dialogs(), appStringsFor(language), time.now()));
    pump();
    return picked;
  }
  DayRangePickerCard& card() {
    auto* found = find<DayRangePickerCard>("day-range-picker");
    if (!found) throw std::runtime_error("no day range picker");
    return *found;
  }
};

// A click on a day after today, drawn as unavailable, keeps the day picked before; Confirm
// gives the days picked.
TEST_F(DayRangePickerTest, AClickOnAnUnavailableDayKeepsThePick) {
  if (!RealInput::available()) GTEST_SKIP() << "no XTest on this display";
  auto picked = open("en");
  DayRangePickerCard& c = card();
  MonthCalendar& start = c.startCalendar();
  MonthCalendar& end = c.endCalendar();
  EXPECT_EQ(shownMonthAndDay(start), std::tuple("March 2025", 7));
  EXPECT_EQ(shownMonthAndDay(end), std::tuple("March 2025", 14));
  EXPECT_FALSE(end.nextButton().get_sensitive());
  EXPECT_FALSE(dayButton(end, 15).get_sensitive());
  EXPECT_TRUE(dayButton(end, 14).get_sensitive());
  RealInput input([this] { pump(); });
  input.click(dayButton(end, 20));
  input.click(end.nextButton());
  pump();
  EXPECT_EQ(shownMonthAndDay(end), std::tuple("March 2025", 14));
  input.click(dayButton(start, 10));
  ASSERT_TRUE(waitUntil([&] { return markedDay(start) == 10; }));
  screenshot("day_range_picker_en");
  ASSERT_TRUE(c.confirmButton().get_sensitive());
  {
    // The press closes the picker: the point is taken before.
    const auto [x, y] = RealInput::pointIn(c.confirmButton());
    input.clickAt(x, y);
  }
  ASSERT_TRUE(waitUntil([&] { return picked.done(); }));
  ASSERT_TRUE(picked.value().has_value());
  EXPECT_EQ(picked.value()->from, DateTime::local(2025, 3, 10));
  EXPECT_EQ(picked.value()->to, DateTime::local(2025, 3, 14));
}

// January 2000 is the first month: its days are all there, and nothing before it.
TEST_F(DayRangePickerTest, TheFirstMonthIsJanuary2000InChineseToo) {
  if (!RealInput::available()) GTEST_SKIP() << "no XTest on this display";
  auto picked = open("zh");
  MonthCalendar& start = card().startCalendar();
  EXPECT_EQ(start.title().get_text(), "2025年3月");
  EXPECT_EQ(start.weekdayLabels().front().get_text(), "一");
  RealInput input([this] { pump(); });
  input.click(start.previousButton());
  for (int i = 0; i < 30; ++i) input.key("Page_Up", true);
  ASSERT_TRUE(waitUntil([&] { return start.title().get_text() == "2000年1月"; }));
  EXPECT_FALSE(start.previousButton().get_sensitive());
  input.click(dayButton(start, 1));
  ASSERT_TRUE(waitUntil([&] { return markedDay(start) == 1; }));
  screenshot("day_range_picker_zh");
  {
    // The press closes the picker: the point is taken before.
    const auto [x, y] = RealInput::pointIn(card().confirmButton());
    input.clickAt(x, y);
  }
  ASSERT_TRUE(waitUntil([&] { return picked.done(); }));
  ASSERT_TRUE(picked.value().has_value());
  EXPECT_EQ(picked.value()->from, DateTime::local(2000, 1, 1));
  EXPECT_EQ(picked.value()->to, DateTime::local(2025, 3, 14));
}

}  // namespace
}  // namespace kelvara::testing
