#pragma once

#include <gtkmm/calendar.h>

#include "app/core/ui/month_calendar_model.h"

namespace kelvara {

// Shows the model's month on the calendar and marks its chosen day, or no day when the chosen
// one lies in another month. Emits the calendar's change signals: callers guard against them.
void showMonthCalendar(Gtk::Calendar& calendar, const MonthCalendarModel& model);

// Takes what the calendar reports into the model. The calendar changes its month before it
// moves its own selection into that month (from the 31st to the 30th, say), so a change of
// month is paging, and only another day in the month already shown is a pick.
void readMonthCalendar(const Gtk::Calendar& calendar, MonthCalendarModel& model);

}  // namespace kelvara
