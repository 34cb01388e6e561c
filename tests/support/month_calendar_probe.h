#pragma once

#include <stdexcept>
#include <string>
#include <tuple>

#include "app/core/ui/month_calendar.h"

namespace kelvara::testing {

// The day a month calendar draws as chosen: 0 when none of the shown month's days is.
inline int markedDay(MonthCalendar& calendar) {
  for (int day = 1; day <= 31; ++day) {
    if (Gtk::ToggleButton* button = calendar.dayButton(day); button && button->get_active()) return day;
  }
  return 0;
}

// The month's name and the day marked as chosen, as drawn.
inline std::tuple<std::string, int> shownMonthAndDay(MonthCalendar& calendar) {
  return {calendar.title().get_text().raw(), markedDay(calendar)};
}

// The button of a day the calendar shows; fails the test's step when the month has no such day.
inline Gtk::ToggleButton& dayButton(MonthCalendar& calendar, int day) {
  Gtk::ToggleButton* button = calendar.dayButton(day);
  if (!button) throw std::runtime_error("the calendar shows no day " + std::to_string(day));
  return *button;
}

}  // namespace kelvara::testing
