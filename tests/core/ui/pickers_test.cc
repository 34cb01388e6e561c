#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/calendar.h>
#include <gtkmm/popover.h>
#include <gtkmm/spinbutton.h>

#include <string>
#include <tuple>

#include "app/core/ui/date_picker.h"
#include "app/core/ui/time_picker.h"
#include "tests/support/screen_fixture.h"

namespace kelvara::testing {
namespace {

class PickersTest : public ScreenTest {
 protected:
  void SetUp() override {
    page.pack_start(anchor, Gtk::PACK_SHRINK);
    mount(page);
  }

  Gtk::Calendar& calendar() {
    auto* found = find<Gtk::Calendar>("date-picker-calendar");
    if (!found) throw std::runtime_error("no calendar showing");
    return *found;
  }
  Gtk::Button& button(const std::string& name) {
    auto* found = find<Gtk::Button>(name);
    if (!found) throw std::runtime_error("no button " + name);
    return *found;
  }
  static DateTime shown(Gtk::Calendar& c) {
    guint y = 0, m = 0, d = 0;
    c.get_date(y, m, d);
    return DateTime::local(y, m + 1, d);
  }

  DatePickerOptions range(DateTime initial) {
    return {DateTime::local(2025, 3, 1), initial, DateTime::local(2030, 1, 1), "OK", "Cancel"};
  }

  Gtk::Box page{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button anchor{"Pick"};
};

TEST_F(PickersTest, DatePickerGivesThePickedDayAndCountsMonthsFromZero) {
  auto picked = startTask(pickDate(anchor, range(DateTime::local(2025, 3, 14))));
  pump();
  auto& c = calendar();
  EXPECT_EQ(shown(c), DateTime::local(2025, 3, 14));
  c.select_month(2, 2025);
  c.select_day(5);
  button("date-picker-ok").clicked();
  ASSERT_TRUE(waitUntil([&] { return picked.done(); }));
  EXPECT_EQ(picked.value(), std::optional<DateTime>(DateTime::local(2025, 3, 5)));
}

TEST_F(PickersTest, PagingKeepsTheDayAndPicksOutsideTheRangeSnapBackIn) {
  auto picked = startTask(pickDate(anchor, range(DateTime::local(2041, 6, 1))));
  pump();
  auto& c = calendar();
  EXPECT_EQ(shown(c), DateTime::local(2030, 1, 1));  // the initial day is clamped in
  c.select_month(1, 2025);                           // February 2025, before the first day
  guint y = 0, m = 0, d = 0;
  c.get_date(y, m, d);
  EXPECT_EQ(std::tuple(y, m, d), std::tuple(2025u, 1u, 0u));  // shown, and no day of it marked
  c.select_day(20);                                           // a pick before the first day
  EXPECT_EQ(shown(c), DateTime::local(2025, 3, 1));
  c.select_month(0, 2031);
  c.select_day(5);
  EXPECT_EQ(shown(c), DateTime::local(2030, 1, 1));
  button("date-picker-ok").clicked();
  ASSERT_TRUE(waitUntil([&] { return picked.done(); }));
  EXPECT_EQ(picked.value(), std::optional<DateTime>(DateTime::local(2030, 1, 1)));
}

TEST_F(PickersTest, PagingFromThe31stKeepsThe31st) {
  auto picked = startTask(pickDate(anchor, range(DateTime::local(2025, 3, 31))));
  pump();
  auto& c = calendar();
  c.select_month(3, 2025);  // April
  c.select_month(2, 2025);  // and back
  EXPECT_EQ(shown(c), DateTime::local(2025, 3, 31));
  c.select_month(3, 2025);
  button("date-picker-ok").clicked();
  ASSERT_TRUE(waitUntil([&] { return picked.done(); }));
  EXPECT_EQ(picked.value(), std::optional<DateTime>(DateTime::local(2025, 3, 31)));
}

TEST_F(PickersTest, CancelOrClosingThePopoverGivesNoDate) {
  auto cancelled = startTask(pickDate(anchor, range(DateTime::local(2025, 3, 14))));
  pump();
  button("date-picker-cancel").clicked();
  ASSERT_TRUE(waitUntil([&] { return cancelled.done(); }));
  EXPECT_FALSE(cancelled.value().has_value());

  auto closed = startTask(pickDate(anchor, range(DateTime::local(2025, 3, 14))));
  pump();
  find<Gtk::Popover>("date-picker")->popdown();
  ASSERT_TRUE(waitUntil([&] { return closed.done(); }));
  EXPECT_FALSE(closed.value().has_value());
}

TEST_F(PickersTest, TimePickerShowsTwoDigitsWrapsAndGivesTheTime) {
  auto picked = startTask(pickTime(anchor, {{9, 5}, "OK", "Cancel"}));
  pump();
  auto* hour = find<Gtk::SpinButton>("time-picker-hour");
  auto* minute = find<Gtk::SpinButton>("time-picker-minute");
  ASSERT_TRUE(hour && minute);
  EXPECT_EQ(hour->get_text(), "09");
  EXPECT_EQ(minute->get_text(), "05");
  hour->set_value(23);
  hour->spin(Gtk::SPIN_STEP_FORWARD, 1);
  EXPECT_EQ(hour->get_value_as_int(), 0);
  minute->set_value(0);
  minute->spin(Gtk::SPIN_STEP_BACKWARD, 1);
  EXPECT_EQ(minute->get_value_as_int(), 59);
  button("time-picker-ok").clicked();
  ASSERT_TRUE(waitUntil([&] { return picked.done(); }));
  EXPECT_EQ(picked.value(), std::optional<TimeOfDay>(TimeOfDay{0, 59}));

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
    auto picked = startTask(pickTime(anchor, {c.initial, "OK", "Cancel", true, c.locale}));
    pump();
    auto* hour = find<Gtk::SpinButton>("time-picker-hour");
    auto* period = find<Gtk::Button>("time-picker-period");
    ASSERT_TRUE(hour && period);
    EXPECT_EQ(hour->get_text(), c.hour);
    EXPECT_EQ(find<Gtk::SpinButton>("time-picker-minute")->get_text(), c.minute);
    EXPECT_EQ(period->get_label(), c.period);
    auto* row = dynamic_cast<Gtk::Box*>(hour->get_parent());
    ASSERT_TRUE(row);
    const auto children = row->get_children();
    EXPECT_EQ(children.front() == period, c.periodFirst);
    period->clicked();
    button("time-picker-ok").clicked();
    ASSERT_TRUE(waitUntil([&] { return picked.done(); }));
    EXPECT_EQ(picked.value(), std::optional<TimeOfDay>(c.flipped));
  }
}

}  // namespace
}  // namespace kelvara::testing
