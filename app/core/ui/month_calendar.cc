#include "app/core/ui/month_calendar.h"

namespace kelvara {

void showMonthCalendar(Gtk::Calendar& calendar, const MonthCalendarModel& model) {
  // GTK counts months from 0.
  calendar.select_month(static_cast<guint>(model.shownMonth() - 1), static_cast<guint>(model.shownYear()));
  calendar.select_day(static_cast<guint>(model.markedDay()));
}

void readMonthCalendar(const Gtk::Calendar& calendar, MonthCalendarModel& model) {
  guint year = 0, month = 0, day = 0;
  calendar.get_date(year, month, day);
  if (static_cast<int64_t>(year) != model.shownYear() || static_cast<int>(month) + 1 != model.shownMonth()) {
    model.page(year, static_cast<int64_t>(month) + 1);
  } else if (day != 0 && static_cast<int>(day) != model.markedDay()) {
    model.pick(static_cast<int>(day));
  }
}

}  // namespace kelvara
