/*
 * Tests the date and time pickers on a real screen through the `ScreenTest` fixture. Each test
 * mounts a page holding an anchor button, starts `pickDate` or `pickTime` as a task, pumps the
 * main loop so the popover shows, and finds its widgets by name. Tests that click or type go
 * through `RealInput` and are skipped when XTest is missing. The result is read from the task once
 * it is done, as a date or time for OK and as no value for Cancel or closing. The date range runs
 * from 1 March 2025 to 1 January 2030.
 */
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/popover.h>
#include <gtkmm/spinbutton.h>

#include <atk/atk.h>

#include <string>
#include <tuple>

#include "app/core/ui/date_picker.h"
#include "app/core/ui/month_calendar.h"
#include "app/core/ui/time_picker.h"
#include "tests/support/month_calendar_probe.h"
#include "tests/support/real_input/real_input.h"
#include "tests/support/screen_fixture.h"

namespace kelvara::testing {
namespace {

class PickersTest : public ScreenTest {
 protected:
  void SetUp() override {
    // The anchor is packed and mounted before any picker starts, so every popover opens from a
    // widget on screen.
    page.pack_start(anchor, Gtk::PACK_SHRINK);
    mount(page);
  }

  // Throws rather than returning null, so a missing calendar fails the test instead of crashing
  // it.
  MonthCalendar& calendar() {
    auto* found = find<MonthCalendar>("date-picker-calendar");
    if (!found) throw std::runtime_error("no calendar showing");
    return *found;
  }
  Gtk::Button& button(const std::string& name) {
    auto* found = find<Gtk::Button>(name);
    if (!found) throw std::runtime_error("no button " + name);
    return *found;
  }

  // Builds options with 1 March 2025 as the first day, `initial`, 1 January 2030 as the last day,
  // the two button labels and the locale.
  DatePickerOptions range(DateTime initial, std::string localeName = "en") {
    return {DateTime::local(2025, 3, 1), initial, DateTime::local(2030, 1, 1), "OK", "Cancel", std::move(localeName)};
  }

  Gtk::Box page{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button anchor{"Pick"};
};

TEST_F(PickersTest, DatePickerGivesTheClickedDay) {
  if (!RealInput::available()) GTEST_SKIP() << "no XTest on this display";
  auto picked = startTask(pickDate(anchor, range(DateTime::local(2025, 3, 14))));
  pump();
  auto& c = calendar();
  EXPECT_EQ(shownMonthAndDay(c), std::tuple("March 2025", 14));
  RealInput input([this] { pump(); });
  input.click(dayButton(c, 5));
  // A click on a day marks it but leaves the picker open until OK is pressed.
  ASSERT_TRUE(waitUntil([&] { return markedDay(c) == 5; }));
  {
    // The press closes the picker: the point is taken before.
    const auto [x, y] = RealInput::pointIn(button("date-picker-ok"));
    input.clickAt(x, y);
  }
  ASSERT_TRUE(waitUntil([&] { return picked.done(); }));
  EXPECT_EQ(picked.value(), std::optional<DateTime>(DateTime::local(2025, 3, 5)));
}

// Days outside the range are drawn unavailable and a click on one keeps the day picked
// before; paging stops at the first and the last day's months.
TEST_F(PickersTest, AClickOutsideTheRangeKeepsThePickAndPagingStopsAtItsMonths) {
  if (!RealInput::available()) GTEST_SKIP() << "no XTest on this display";
  auto picked = startTask(pickDate(anchor, range(DateTime::local(2041, 6, 1))));
  pump();
  auto& c = calendar();
  EXPECT_EQ(shownMonthAndDay(c), std::tuple("January 2030", 1));  // the initial day is moved into the range
  // The shown month is the last one, and 5 January comes after the last day, so both controls are
  // insensitive.
  EXPECT_FALSE(c.nextButton().get_sensitive());
  EXPECT_FALSE(dayButton(c, 5).get_sensitive());
  RealInput input([this] { pump(); });
  // Clicks on the insensitive day and on the next button change neither the month nor the mark.
  input.click(dayButton(c, 5));
  input.click(c.nextButton());
  pump();
  EXPECT_EQ(shownMonthAndDay(c), std::tuple("January 2030", 1));
  screenshot("date_picker_last_month");

  input.click(c.previousButton());
  ASSERT_TRUE(waitUntil([&] { return c.title().get_text() == "December 2029"; }));
  // Five years back from December 2029 would reach December 2024, so the title stopping at March
  // 2025 shows that paging stops at the first month.
  for (int i = 0; i < 5; ++i) input.key("Page_Up", true);  // five years back, stopped at March 2025
  ASSERT_TRUE(waitUntil([&] { return c.title().get_text() == "March 2025"; }));
  EXPECT_FALSE(c.previousButton().get_sensitive());
  input.click(dayButton(c, 20));
  ASSERT_TRUE(waitUntil([&] { return markedDay(c) == 20; }));
  {
    // The press closes the picker: the point is taken before.
    const auto [x, y] = RealInput::pointIn(button("date-picker-ok"));
    input.clickAt(x, y);
  }
  ASSERT_TRUE(waitUntil([&] { return picked.done(); }));
  EXPECT_EQ(picked.value(), std::optional<DateTime>(DateTime::local(2025, 3, 20)));
}

// March has 31 days and April only 30, so paging has to cope with a chosen day the shown month
// lacks.
TEST_F(PickersTest, PagingFromThe31stKeepsThe31st) {
  if (!RealInput::available()) GTEST_SKIP() << "no XTest on this display";
  auto picked = startTask(pickDate(anchor, range(DateTime::local(2025, 3, 31))));
  pump();
  auto& c = calendar();
  RealInput input([this] { pump(); });
  input.click(c.nextButton());  // April
  ASSERT_TRUE(waitUntil([&] { return c.title().get_text() == "April 2025"; }));
  // Paging changes only the shown month, so April marks nothing; the chosen day is still in March.
  EXPECT_EQ(markedDay(c), 0);
  input.key("Page_Up");  // and back
  ASSERT_TRUE(waitUntil([&] { return c.title().get_text() == "March 2025"; }));
  EXPECT_EQ(markedDay(c), 31);
  input.key("Page_Down");
  ASSERT_TRUE(waitUntil([&] { return c.title().get_text() == "April 2025"; }));
  button("date-picker-ok").clicked();
  ASSERT_TRUE(waitUntil([&] { return picked.done(); }));
  // OK while April shows still gives 31 March, because paging picked nothing.
  EXPECT_EQ(picked.value(), std::optional<DateTime>(DateTime::local(2025, 3, 31)));
}

// The keyboard alone: the arrows walk the days and over the month's end, Space picks, and
// Control with the arrows pages. Paging back and forth across many months logs no warning
// or critical of the toolkit.
TEST_F(PickersTest, TheKeyboardWalksDaysAndPagesWithoutCriticals) {
  if (!RealInput::available()) GTEST_SKIP() << "no XTest on this display";
  // Every warning or critical in the four domains is counted and also fails the test with its
  // message.
  int logged = 0;
  std::vector<guint> handlers;
  for (const char* domain : {"Gtk", "Gdk", "GLib", "GLib-GObject"}) {
    handlers.push_back(g_log_set_handler(
        domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer count) {
          // The user data is `&logged`, passed as the handler's last argument.
          ++*static_cast<int*>(count);
          ADD_FAILURE() << message;
        },
        &logged));
  }
  auto picked = startTask(pickDate(anchor, range(DateTime::local(2025, 3, 29))));
  pump();
  auto& c = calendar();
  RealInput input([this] { pump(); });
  ASSERT_TRUE(waitUntil([&] { return dayButton(c, 29).has_focus(); })) << "the keyboard starts on the chosen day";
  input.key("Right");
  input.key("Down");  // 30 March, then a week on: 6 April
  ASSERT_TRUE(waitUntil([&] { return c.title().get_text() == "April 2025"; }));
  EXPECT_TRUE(dayButton(c, 6).has_focus());
  input.key("space");
  ASSERT_TRUE(waitUntil([&] { return markedDay(c) == 6; }));
  // Fourteen paging presses from April 2025 reach June 2026, fourteen months on.
  for (int i = 0; i < 14; ++i) input.key("Right", false, true);
  ASSERT_TRUE(waitUntil([&] { return c.title().get_text() == "June 2026"; }));
  // Seven presses are Left (i = 0, 3, …, 18) with the third argument set, and thirteen are
  // Page_Up, twenty months in all. June 2026 reaches March 2025 after fifteen, so the last presses
  // meet the first month.
  for (int i = 0; i < 20; ++i) input.key(i % 3 ? "Page_Up" : "Left", false, i % 3 == 0);
  ASSERT_TRUE(waitUntil([&] { return c.title().get_text() == "March 2025"; }));
  // Six years on from March 2025 would pass 2030, so the title stops at January 2030.
  for (int i = 0; i < 6; ++i) input.key("Page_Down", true);
  ASSERT_TRUE(waitUntil([&] { return c.title().get_text() == "January 2030"; }));
  // Previous, next, previous, next: the calendar ends back in January 2030, and no error is logged
  // along the way.
  for (int i = 0; i < 4; ++i) input.click(i % 2 ? c.nextButton() : c.previousButton());
  pump();
  button("date-picker-ok").clicked();
  ASSERT_TRUE(waitUntil([&] { return picked.done(); }));
  // Only Space picked a day, so OK gives 6 April 2025 despite all the paging.
  EXPECT_EQ(picked.value(), std::optional<DateTime>(DateTime::local(2025, 4, 6)));
  for (size_t i = 0; i < handlers.size(); ++i) {
    // The domains are removed in the order they were registered, matching each handler id.
    g_log_remove_handler(std::vector<const char*>{"Gtk", "Gdk", "GLib", "GLib-GObject"}[i], handlers[i]);
  }
  EXPECT_EQ(logged, 0);
}

// The month's name and the weekday row in the program's language; the weeks start on Monday,
// so 1 December 2026, a Tuesday, stands under the second weekday.
TEST_F(PickersTest, TheCalendarSpeaksTheProgramsLanguage) {
  struct Case {
    const char* locale;
    const char* title;
    const char* tuesday;
  };
  const Case cases[] = {{"en", "December 2026", "Tue"}, {"zh", "2026年12月", "二"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    auto picked = startTask(pickDate(anchor, range(DateTime::local(2026, 12, 16), c.locale)));
    pump();
    auto& cal = calendar();
    EXPECT_EQ(cal.title().get_text(), c.title);
    // Index 1 is the second weekday label, Tuesday, because the week starts on Monday.
    const Gtk::Label& tuesday = cal.weekdayLabels()[1];
    EXPECT_EQ(tuesday.get_text(), c.tuesday);
    int labelX = 0, labelY = 0, dayX = 0, dayY = 0;
    Gtk::ToggleButton& first = dayButton(cal, 1);
    // `translate_coordinates` is not const, hence the cast. The label's centre must be within 2 px
    // of the centre of the 1st's button, and the button must lie below it.
    ASSERT_TRUE(const_cast<Gtk::Label&>(tuesday).translate_coordinates(window(), 0, 0, labelX, labelY));
    ASSERT_TRUE(first.translate_coordinates(window(), 0, 0, dayX, dayY));
    EXPECT_NEAR(labelX + tuesday.get_allocated_width() / 2, dayX + first.get_allocated_width() / 2, 2);
    EXPECT_GT(dayY, labelY);
    screenshot(std::string("date_picker_") + c.locale);
    // Cancelling ends each case's task, so the next case opens a fresh picker.
    button("date-picker-cancel").clicked();
    ASSERT_TRUE(waitUntil([&] { return picked.done(); }));
  }
}

TEST_F(PickersTest, CancelOrClosingThePopoverGivesNoDate) {
  auto cancelled = startTask(pickDate(anchor, range(DateTime::local(2025, 3, 14))));
  pump();
  button("date-picker-cancel").clicked();
  ASSERT_TRUE(waitUntil([&] { return cancelled.done(); }));
  EXPECT_FALSE(cancelled.value().has_value());

  auto closed = startTask(pickDate(anchor, range(DateTime::local(2025, 3, 14))));
  pump();
  // Closing the popover without either button also ends the task with no date.
  find<Gtk::Popover>("date-picker")->popdown();
  ASSERT_TRUE(waitUntil([&] { return closed.done(); }));
  EXPECT_FALSE(closed.value().has_value());
}

// An accessibility client hears the picker is modal while it shows, and gone once it closed,
// without a critical (which ends this test).
TEST_F(PickersTest, APickersAccessibleObjectSaysModalThenGone) {
  auto picked = startTask(pickDate(anchor, range(DateTime::local(2025, 3, 14))));
  pump();
  AtkObject* accessible = find<Gtk::Popover>("date-picker")->get_accessible()->gobj();
  // The extra reference keeps the accessible object alive after the popover is gone, so its
  // defunct state can still be read.
  g_object_ref(accessible);
  EXPECT_TRUE(accessibleHasState(accessible, ATK_STATE_MODAL));
  button("date-picker-cancel").clicked();
  ASSERT_TRUE(waitUntil([&] { return picked.done(); }));
  pump();
  EXPECT_TRUE(accessibleHasState(accessible, ATK_STATE_DEFUNCT));
  g_object_unref(accessible);
}

TEST_F(PickersTest, TimePickerShowsTwoDigitsWrapsAndGivesTheTime) {
  auto picked = startTask(pickTime(anchor, {{9, 5}, "OK", "Cancel"}));
  pump();
  auto* hour = find<Gtk::SpinButton>("time-picker-hour");
  auto* minute = find<Gtk::SpinButton>("time-picker-minute");
  ASSERT_TRUE(hour && minute);
  // Hours and minutes are shown with two digits, zero-padded.
  EXPECT_EQ(hour->get_text(), "09");
  EXPECT_EQ(minute->get_text(), "05");
  hour->set_value(23);
  // Stepping wraps: 23 goes forward to 0, and minute 0 goes back to 59.
  hour->spin(Gtk::SPIN_STEP_FORWARD, 1);
  EXPECT_EQ(hour->get_value_as_int(), 0);
  minute->set_value(0);
  minute->spin(Gtk::SPIN_STEP_BACKWARD, 1);
  EXPECT_EQ(minute->get_value_as_int(), 59);
  button("time-picker-ok").clicked();
  ASSERT_TRUE(waitUntil([&] { return picked.done(); }));
  EXPECT_EQ(picked.value(), std::optional<TimeOfDay>(TimeOfDay{0, 59}));

  // An initial time out of range, hour 30 and minute -2, shows clamped to 23 and 0.
  auto cancelled = startTask(pickTime(anchor, {{30, -2}, "OK", "Cancel"}));
  pump();
  EXPECT_EQ(find<Gtk::SpinButton>("time-picker-hour")->get_value_as_int(), 23);
  EXPECT_EQ(find<Gtk::SpinButton>("time-picker-minute")->get_value_as_int(), 0);
  button("time-picker-cancel").clicked();
  ASSERT_TRUE(waitUntil([&] { return cancelled.done(); }));
  EXPECT_FALSE(cancelled.value().has_value());
}

TEST_F(PickersTest, TwelveHourPickerShowsTheHalfOfTheDay) {
  struct Case {
    const char* locale;
    TimeOfDay initial;
    const char* hour;
    const char* minute;
    const char* period;
    bool periodFirst;
    TimeOfDay flipped;
  };
  const Case cases[] = {
      {"en", {9, 5}, "9", "05", "AM", false, {21, 5}},
      {"en", {0, 30}, "12", "30", "AM", false, {12, 30}},
      {"zh", {13, 0}, "1", "00", "下午", true, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.hour);
    // The fourth option asks for a twelve-hour picker, and the fifth names the locale.
    auto picked = startTask(pickTime(anchor, {c.initial, "OK", "Cancel", true, c.locale}));
    pump();
    auto* hour = find<Gtk::SpinButton>("time-picker-hour");
    auto* period = find<Gtk::Button>("time-picker-period");
    ASSERT_TRUE(hour && period);
    // Midnight shows as 12 AM in English, and 13:00 as 1 with "下午" in Chinese.
    EXPECT_EQ(hour->get_text(), c.hour);
    EXPECT_EQ(find<Gtk::SpinButton>("time-picker-minute")->get_text(), c.minute);
    EXPECT_EQ(period->get_label(), c.period);
    auto* row = dynamic_cast<Gtk::Box*>(hour->get_parent());
    ASSERT_TRUE(row);
    const auto children = row->get_children();
    // Chinese puts the period button before the hour; English puts it after.
    EXPECT_EQ(children.front() == period, c.periodFirst);
    // The period button flips the half of the day: 9:05 becomes 21:05, 0:30 becomes 12:30 and
    // 13:00 becomes 1:00.
    period->clicked();
    button("time-picker-ok").clicked();
    ASSERT_TRUE(waitUntil([&] { return picked.done(); }));
    EXPECT_EQ(picked.value(), std::optional<TimeOfDay>(c.flipped));
  }
}

}  // namespace
}  // namespace kelvara::testing
