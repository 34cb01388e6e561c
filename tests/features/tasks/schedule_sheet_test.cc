/*
 * Drives the schedule sheet through a screen fixture. Each test opens the sheet with `open`, which
 * starts ScheduleSheet::show as a pending task and pumps the main loop. It then finds the sheet's
 * widgets by name, acts on them, and reads the outcome through `answer`, which waits for the task
 * to finish. A result is present only when the OK button ends the sheet; the other ways of closing
 * give an empty optional. Tests that need the real pointer and keyboard go through RealInput and
 * skip when it is not available. Today's date drives expected values such as the next Monday, or
 * the default end date one year after today.
 */
#include "app/features/tasks/schedule_sheet.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/switch.h>

#include <tuple>

#include "tests/support/month_calendar_probe.h"
#include "tests/support/real_input/real_input.h"
#include "tests/support/screen_fixture.h"

namespace kelvara::testing {
namespace {

// The fixture's clock: Friday 14 March 2025, 10:00 local.
class ScheduleSheetTest : public ScreenTest {
 protected:
  // Every test starts in English; tests for other languages switch later through useLanguage or
  // changeSettings.
  void SetUp() override { useLanguage("en"); }

  // Each optional argument goes straight to ScheduleSheet::show as the sheet's starting state, and
  // the last two arguments are left unset in every test. The pump after starting lets the sheet
  // build its widgets, so that lookups made right after open can find them.
  PendingTask<std::optional<ScheduleResult>> open(bool repeatAllowed = true,
                                                  std::optional<DateTime> deadline = std::nullopt,
                                                  std::optional<bool> wholeDay = std::nullopt,
                                                  std::optional<std::string> repeatType = std::nullopt,
                                                  std::optional<std::vector<int64_t>> days = std::nullopt) {
    auto shown = startTask(ScheduleSheet::show(context(), repeatAllowed, deadline, wholeDay, repeatType, days,
                                               std::nullopt, std::nullopt));
    pump();
    return shown;
  }
  // Unlike find, which gives null, get throws when no widget has the name, so a missing widget
  // fails the test at the lookup.
  template <typename W>
  W& get(const std::string& name) {
    auto* found = find<W>(name);
    if (!found) throw std::runtime_error("no widget " + name);
    return *found;
  }
  // A failure is recorded if the sheet's task does not finish in time; the returned optional is
  // empty when the sheet closed without OK.
  std::optional<ScheduleResult> answer(const PendingTask<std::optional<ScheduleResult>>& shown) {
    EXPECT_TRUE(waitUntil([&] { return shown.done(); }));
    return shown.value();
  }
};

// A whole-day deadline of 1 March 2025 is changed by a real click on the 5th. OK then gives 5
// March as a date-only deadline, and the four empty braces are the unset repeat type, repeat days,
// end date and count.
TEST_F(ScheduleSheetTest, AClickedDayIsTheDeadline) {
  if (!RealInput::available()) GTEST_SKIP() << "no XTest on this display";
  auto shown = open(true, DateTime::local(2025, 3, 1), true);
  auto& calendar = get<MonthCalendar>("schedule-calendar");
  RealInput input([this] { pump(); });
  input.click(dayButton(calendar, 5));
  // The synthetic click comes back through the display, so the test waits until the calendar marks
  // the 5th before it goes on.
  ASSERT_TRUE(waitUntil([&] { return markedDay(calendar) == 5; }));
  screenshot("schedule_sheet_one_off");
  get<Gtk::Button>("schedule-ok").clicked();
  const auto result = answer(shown);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, (ScheduleResult{DateTime::local(2025, 3, 5), true, {}, {}, {}, {}}));
}

// Today is 16 December: the one-off calendar offers yesterday on, the end date today on. A
// click on an earlier day, drawn as unavailable, keeps the day picked before, and OK gives it.
TEST_F(ScheduleSheetTest, AClickOnAnUnavailableDayKeepsTheDayPickedBefore) {
  if (!RealInput::available()) GTEST_SKIP() << "no XTest on this display";
  // Moving the fixture's clock before open makes 16 December 2026 today, so the sheet opens on
  // that month and day with no deadline given.
  time.setNow(DateTime::local(2026, 12, 16, 10, 0).instant());
  auto shown = open();
  auto& calendar = get<MonthCalendar>("schedule-calendar");
  EXPECT_EQ(shownMonthAndDay(calendar), std::tuple("December 2026", 16));
  // The earliest offered day is the 15th. The 10th and 14th are insensitive, and the
  // previous-month arrow is off because November has no offered day.
  for (int day : {10, 14}) EXPECT_FALSE(dayButton(calendar, day).get_sensitive()) << day;
  EXPECT_TRUE(dayButton(calendar, 15).get_sensitive());
  EXPECT_FALSE(calendar.previousButton().get_sensitive());
  RealInput input([this] { pump(); });
  input.click(dayButton(calendar, 17));
  ASSERT_TRUE(waitUntil([&] { return markedDay(calendar) == 17; }));
  // A click on an insensitive day leaves the choice alone: afterwards the 17th is still marked and
  // December is still shown.
  input.click(dayButton(calendar, 10));
  pump();
  EXPECT_EQ(shownMonthAndDay(calendar), std::tuple("December 2026", 17));
  input.click(calendar.previousButton());  // no month before the first day's
  pump();
  EXPECT_EQ(shownMonthAndDay(calendar), std::tuple("December 2026", 17));
  screenshot("schedule_sheet_unavailable_days");

  // The end date of a daily rule.
  get<Gtk::RadioButton>("schedule-mode-repeat").set_active(true);
  // Switching to repeat mode shows the end-date row, which defaults to a daily rule.
  auto& endDate = get<Gtk::Button>("end-date");
  endDate.clicked();  // the row may lie below the window's edge in the narrow window
  // The date picker opens as its own layer, so the test waits until its calendar can be found.
  ASSERT_TRUE(waitUntil([&] { return find<MonthCalendar>("date-picker-calendar") != nullptr; }));
  auto& endCalendar = get<MonthCalendar>("date-picker-calendar");
  // The end date starts one year after today, on 16 December 2027, not one year after the chosen
  // one-off day.
  EXPECT_EQ(shownMonthAndDay(endCalendar), std::tuple("December 2027", 16));
  input.key("Page_Up", true);  // a year back
  ASSERT_TRUE(waitUntil([&] { return endCalendar.title().get_text() == "December 2026"; }));
  EXPECT_FALSE(dayButton(endCalendar, 15).get_sensitive());
  input.click(dayButton(endCalendar, 15));
  pump();
  EXPECT_EQ(markedDay(endCalendar), 0) << "the chosen day stays in December 2027";
  {
    // The press closes the picker: the point is taken before.
    const auto [x, y] = RealInput::pointIn(get<Gtk::Button>("date-picker-ok"));
    input.clickAt(x, y);
  }
  ASSERT_TRUE(waitUntil([&] { return find<MonthCalendar>("date-picker-calendar") == nullptr; }));
  // The label gives the end date in year-month-day form, still the one-year default after the
  // click on the insensitive day.
  EXPECT_EQ(endDate.get_label(), "2027-12-16");

  // Going back to one-off mode before OK makes the sheet return the day picked in the one-off
  // calendar, 17 December; only that deadline is checked.
  get<Gtk::RadioButton>("schedule-mode-one-off").set_active(true);
  get<Gtk::Button>("schedule-ok").clicked();
  const auto result = answer(shown);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->deadline, DateTime::local(2026, 12, 17));
}

// The calendar speaks the program's language, and a calendar opened after a change of
// language speaks the new one.
TEST_F(ScheduleSheetTest, TheCalendarFollowsTheProgramsLanguage) {
  struct Case {
    const char* language;
    const char* title;
    const char* monday;
    const char* sunday;
  };
  // English comes both first and last, so the third pass checks that a calendar opened after
  // switching back from Chinese speaks English again.
  const Case cases[] = {{"en", "March 2025", "Mon", "Sun"}, {"zh", "2025年3月", "一", "日"}, {"en", "March 2025", "Mon", "Sun"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    useLanguage(c.language);
    // open(false) offers no repeat mode, and with no deadline given the calendar shows the
    // fixture's month, March 2025.
    auto shown = open(false);
    auto& calendar = get<MonthCalendar>("schedule-calendar");
    EXPECT_EQ(calendar.title().get_text(), c.title);
    // The weekday labels run from Monday to Sunday, so the first and last labels check the start
    // of the week as well as the language.
    EXPECT_EQ(calendar.weekdayLabels().front().get_text(), c.monday);
    EXPECT_EQ(calendar.weekdayLabels().back().get_text(), c.sunday);
    EXPECT_EQ(calendar.previousButton().get_accessible()->get_name(),
              std::string(c.language) == "zh" ? "上个月" : "Previous month");
    screenshot(std::string("schedule_sheet_calendar_") + c.language);
    get<Gtk::Button>("schedule-close").clicked();
    // Each case closes its sheet with the close button, which gives no result, before the next
    // language is tried.
    EXPECT_FALSE(answer(shown).has_value());
  }
}

TEST_F(ScheduleSheetTest, EveryOtherCloseGivesNoResult) {
  // Each entry pairs a trace name with one way of dismissing the sheet other than OK: the Cancel
  // button found by its text, the named close button, the Escape key, and a click on the backdrop
  // behind the sheet.
  const std::vector<std::pair<std::string, std::function<void()>>> closes = {
      {"Cancel", [this] { findButton("Cancel")->clicked(); }},
      {"close button", [this] { get<Gtk::Button>("schedule-close").clicked(); }},
      {"Escape", [this] { pressKey(GDK_KEY_Escape); }},
      {"backdrop", [this] { click(get<Gtk::Widget>("sheet-backdrop")); }},
  };
  for (const auto& [name, close] : closes) {
    SCOPED_TRACE(name);
    auto shown = open();
    close();
    EXPECT_FALSE(answer(shown).has_value());
    // No layer is left after any of these closes, so the next iteration's open starts from an
    // empty screen and its name lookups find only the new sheet.
    EXPECT_EQ(layers().size(), 0u);
  }
}

TEST_F(ScheduleSheetTest, WeeklyRuleWithACountIsDelivered) {
  auto shown = open();
  // Repeat mode starts on daily, for which OK is enabled at once. Weekly needs at least one
  // weekday, so OK stays off until weekday-1 is set.
  get<Gtk::RadioButton>("schedule-mode-repeat").set_active(true);
  auto& ok = get<Gtk::Button>("schedule-ok");
  EXPECT_TRUE(ok.get_sensitive());  // daily
  get<Gtk::Button>("repeat-weekly").clicked();
  EXPECT_FALSE(ok.get_sensitive());
  get<Gtk::ToggleButton>("weekday-1").set_active(true);
  EXPECT_TRUE(ok.get_sensitive());
  get<Gtk::Button>("repeat-weekly").clicked();  // again: the days go
  EXPECT_FALSE(get<Gtk::ToggleButton>("weekday-1").get_active());
  EXPECT_FALSE(ok.get_sensitive());
  get<Gtk::ToggleButton>("weekday-1").set_active(true);

  // The count field starts at 10, and focusing it selects the ends-after-count option. OK is off
  // while the count is 0 or empty and comes back at 12.
  auto& count = get<Gtk::Entry>("repeat-count");
  EXPECT_EQ(count.get_text(), "10");
  focus(count);
  EXPECT_TRUE(get<Gtk::RadioButton>("ends-count").get_active());
  count.set_text("0");
  EXPECT_FALSE(ok.get_sensitive());
  count.set_text("");
  EXPECT_FALSE(ok.get_sensitive());  // the last number, 0, stays
  count.set_text("12");
  EXPECT_TRUE(ok.get_sensitive());
  ok.clicked();
  const auto result = answer(shown);
  ASSERT_TRUE(result);
  // Today is Friday 14 March 2025 and weekday-1 is Monday, so the deadline moves three days on to
  // 17 March, and the repeat days hold that 1.
  EXPECT_EQ(result->deadline, DateTime::local(2025, 3, 17));  // the next Monday
  EXPECT_TRUE(result->dateOnly);
  EXPECT_EQ(result->repeatType, std::optional<std::string>("weekly"));
  EXPECT_EQ(result->repeatDays, (std::optional<std::vector<int64_t>>(std::vector<int64_t>{1})));
  EXPECT_EQ(result->maxCount, std::optional<int64_t>(12));
  EXPECT_FALSE(result->endsOn);
}

TEST_F(ScheduleSheetTest, TimeRowShowsThe24HourClockAndTakesThePickedTime) {
  auto shown = open(false, DateTime::local(2025, 3, 20), true);
  // When repeat is not allowed, the mode buttons are not built at all, so findByName gives null
  // rather than a hidden widget.
  EXPECT_EQ(findByName("schedule-mode-repeat"), nullptr);
  auto& time = get<Gtk::Button>("schedule-time");
  // The deadline was opened as whole-day, so the time row is hidden until the all-day switch is
  // turned off. The row then shows the default time, 09:00.
  EXPECT_FALSE(time.get_visible());
  get<Gtk::Switch>("schedule-all-day").set_active(false);
  EXPECT_TRUE(time.get_visible());
  EXPECT_EQ(get<Gtk::Label>("schedule-time-value").get_text(), "09:00");

  time.clicked();
  pump();
  EXPECT_EQ(get<Gtk::SpinButton>("time-picker-hour").get_text(), "09");
  // The default settings use the 24-hour clock, so the picker has no half-day button.
  EXPECT_EQ(findByName("time-picker-period"), nullptr);
  get<Gtk::SpinButton>("time-picker-hour").set_value(14);
  get<Gtk::SpinButton>("time-picker-minute").set_value(30);
  get<Gtk::Button>("time-picker-ok").clicked();
  // The label changes only after the picker closes, so the test waits for the text instead of
  // reading it at once.
  ASSERT_TRUE(waitUntil([&] { return get<Gtk::Label>("schedule-time-value").get_text() == "14:30"; }));
  get<Gtk::Button>("schedule-ok").clicked();
  const auto result = answer(shown);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->deadline, DateTime::local(2025, 3, 20, 14, 30));
  EXPECT_FALSE(result->dateOnly);
}

// The time row and the time picker in both languages, with the 12-hour clock switch off and on.
TEST_F(ScheduleSheetTest, TimeRowAndPickerFollowThe12HourSwitch) {
  struct Case {
    const char* language;
    bool twelveHour;
    const char* nine;
    const char* hourText;
    const char* period;  // "" when the picker has no half-day button
    const char* afternoon;
  };
  // Each case opens a 09:00 deadline and must reach 21:00. With the 12-hour clock one press of the
  // half-day button turns the morning into the afternoon; without it the hour is set to 21. Either
  // way the result is 20 March, 21:00.
  const Case cases[] = {
      {"en", false, "09:00", "09", "", "21:00"},
      {"en", true, "9:00 AM", "9", "AM", "9:00 PM"},
      {"zh", false, "09:00", "09", "", "21:00"},
      {"zh", true, "上午9:00", "9", "上午", "下午9:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + (c.twelveHour ? " 12-hour" : " 24-hour"));
    // changeSettings maps the old settings to new ones, so each case sets both the language and
    // the clock style before its sheet opens.
    changeSettings([&c](AppSettings s) {
      s.locale = c.language;
      s.use12HourFormat = c.twelveHour;
      return s;
    });
    // wholeDay is false here, so the time row is visible without touching the all-day switch.
    auto shown = open(false, DateTime::local(2025, 3, 20, 9, 0), false);
    EXPECT_EQ(get<Gtk::Label>("schedule-time-value").get_text(), c.nine);
    if (c.twelveHour) screenshot(std::string("schedule_sheet_12_hour_") + c.language);
    get<Gtk::Button>("schedule-time").clicked();
    pump();
    // The hour reads 9 with no leading zero under the 12-hour clock and 09 under the 24-hour
    // clock.
    EXPECT_EQ(get<Gtk::SpinButton>("time-picker-hour").get_text(), c.hourText);
    auto* period = find<Gtk::Button>("time-picker-period");
    EXPECT_EQ(period != nullptr, c.twelveHour);
    if (period) {
      EXPECT_EQ(period->get_label(), c.period);
      period->clicked();
    } else {
      get<Gtk::SpinButton>("time-picker-hour").set_value(21);
    }
    get<Gtk::Button>("time-picker-ok").clicked();
    ASSERT_TRUE(waitUntil([&] { return get<Gtk::Label>("schedule-time-value").get_text() == c.afternoon; }));
    get<Gtk::Button>("schedule-ok").clicked();
    const auto result = answer(shown);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->deadline, DateTime::local(2025, 3, 20, 21, 0));
  }
}

// Paging the one-off calendar with the real pointer and keys from the 31st: the month shown
// changes, the chosen day stays, and OK gives the day chosen.
TEST_F(ScheduleSheetTest, PagingMonthsKeepsTheChosenDay) {
  if (!RealInput::available()) GTEST_SKIP() << "no XTest on this display";
  // 31 May is a day that April and June lack. Paging to either month must show no chosen day
  // rather than move the choice, and OK must still give 31 May.
  auto shown = open(false, DateTime::local(2025, 5, 31), true);
  auto& calendar = get<MonthCalendar>("schedule-calendar");
  EXPECT_EQ(shownMonthAndDay(calendar), std::tuple("May 2025", 31));
  RealInput input([this] { pump(); });
  // The arrow before the month's name; the press also gives it the keyboard focus.
  input.click(calendar.previousButton());
  ASSERT_TRUE(waitUntil([&] { return calendar.title().get_text() == "April 2025"; }));
  EXPECT_EQ(markedDay(calendar), 0);  // April, with no day of it chosen
  input.key("Right", false, true);  // Control+Right: the next month
  ASSERT_TRUE(waitUntil([&] { return calendar.title().get_text() == "May 2025"; }));
  EXPECT_EQ(markedDay(calendar), 31);
  input.key("Right", false, true);
  ASSERT_TRUE(waitUntil([&] { return calendar.title().get_text() == "June 2025"; }));
  pump();
  EXPECT_EQ(markedDay(calendar), 0);
  screenshot("schedule_sheet_paged_to_june");
  get<Gtk::Button>("schedule-ok").clicked();
  const auto result = answer(shown);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->deadline, DateTime::local(2025, 5, 31));
}

TEST_F(ScheduleSheetTest, EndDatePickerSetsTheEndDate) {
  // The end date defaults to one year after today (14 March 2025), not after the 20 March
  // deadline, so the label reads 2026-03-14.
  auto shown = open(true, DateTime::local(2025, 3, 20), true, "daily");
  auto& endDate = get<Gtk::Button>("end-date");
  EXPECT_EQ(endDate.get_label(), "2026-03-14");
  endDate.clicked();
  pump();
  // Opening the end-date picker also selects the ends-on-date option.
  EXPECT_TRUE(get<Gtk::RadioButton>("ends-on-date").get_active());
  auto& calendar = get<MonthCalendar>("date-picker-calendar");
  EXPECT_EQ(calendar.title().get_text(), "March 2026");
  // Three presses of the previous-month arrow go from March 2026 back through February and January
  // to December 2025.
  for (int i = 0; i < 3; ++i) calendar.previousButton().clicked();
  EXPECT_EQ(calendar.title().get_text(), "December 2025");
  dayButton(calendar, 31).clicked();
  get<Gtk::Button>("date-picker-ok").clicked();
  ASSERT_TRUE(waitUntil([&] { return endDate.get_label() == "2025-12-31"; }));
  screenshot("schedule_sheet_daily");
  get<Gtk::Button>("schedule-ok").clicked();
  const auto result = answer(shown);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->endsOn, std::optional<DateTime>(DateTime::local(2025, 12, 31)));
  // With an end date chosen, the result carries no count.
  EXPECT_FALSE(result->maxCount);
}

TEST_F(ScheduleSheetTest, MonthlyDaysFitTheNarrowWindow) {
  // A monthly rule on day 31 puts every one of the 31 day chips on screen. Each chip must lie
  // within the window's width, kWidth, and only chip 31 starts active.
  auto shown = open(true, std::nullopt, std::nullopt, "monthly", std::vector<int64_t>{31});
  pump();
  // check_resize makes the window lay out its children now, so the allocations read below are
  // current.
  window().check_resize();
  for (int day = 1; day <= 31; ++day) {
    auto& chip = get<Gtk::ToggleButton>("month-day-" + std::to_string(day));
    int x = 0, y = 0;
    // translate_coordinates gives the chip's top-left corner in window coordinates, and it returns
    // false when the chip cannot be placed relative to the window, which the assert reports.
    ASSERT_TRUE(chip.translate_coordinates(window(), 0, 0, x, y));
    EXPECT_GE(x, 0) << day;
    EXPECT_LE(x + chip.get_allocated_width(), kWidth) << day;
    EXPECT_EQ(chip.get_active(), day == 31) << day;
  }
  screenshot("schedule_sheet_monthly");
  get<Gtk::Button>("schedule-ok").clicked();
  const auto result = answer(shown);
  ASSERT_TRUE(result);
  // No deadline was given, so the deadline is the first 31st on or after 14 March, which is 31
  // March 2025.
  EXPECT_EQ(result->deadline, DateTime::local(2025, 3, 31));
  EXPECT_EQ(result->repeatDays, (std::optional<std::vector<int64_t>>(std::vector<int64_t>{31})));
}

TEST_F(ScheduleSheetTest, SpeaksChineseWithChineseTexts) {
  useLanguage("zh");
  // A weekly rule on day 3 is opened so that the weekday row and the end options are on screen
  // while their Chinese texts are looked up, each as a label or a button.
  auto shown = open(true, std::nullopt, std::nullopt, "weekly", std::vector<int64_t>{3});
  for (const char* text : {"截止时间", "一次性", "重复", "每天", "每周", "选择每周几重复", "周一", "全天", "结束条件",
                           "永不", "重复次数", "次", "直到日期", "取消", "确定"})
    EXPECT_TRUE(findLabel(text) || findButton(text)) << text;
  get<Gtk::Switch>("schedule-all-day").set_active(false);
  // After the all-day switch is turned off, the time reads 09:00 in Chinese too, under the default
  // 24-hour clock.
  EXPECT_EQ(get<Gtk::Label>("schedule-time-value").get_text(), "09:00");
  auto image = screenshot("schedule_sheet_zh");
  findButton("取消")->clicked();
  EXPECT_FALSE(answer(shown).has_value());
}

}  // namespace
}  // namespace kelvara::testing
