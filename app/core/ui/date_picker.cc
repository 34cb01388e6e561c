#include "app/core/ui/date_picker.h"

#include <gtkmm/calendar.h>

#include <memory>

#include "app/core/ui/month_calendar.h"
#include "app/core/ui/picker_popover.h"

namespace kelvara {
namespace {

// The calendar and its popover.
struct DatePickerState {
  DatePickerState(Gtk::Widget& anchor, const DatePickerOptions& options)
      : model({options.first, options.last}, options.initial),
        popover(anchor, calendar, options.okLabel, options.cancelLabel, "date-picker") {
    calendar.set_name("date-picker-calendar");
    show();
    auto onChange = [this] {
      if (showing) return;
      readMonthCalendar(calendar, model);
      show();
    };
    calendar.signal_day_selected().connect(onChange);
    calendar.signal_month_changed().connect(onChange);
  }

  void show() {
    showing = true;
    showMonthCalendar(calendar, model);
    showing = false;
  }

  MonthCalendarModel model;
  Gtk::Calendar calendar;
  PickerPopover popover;
  bool showing = false;
};

Task<std::optional<DateTime>> awaitDate(std::unique_ptr<DatePickerState> state) {
  const bool ok = co_await state->popover.chosen();
  if (!ok) co_return std::nullopt;
  co_return state->model.chosen();
}

}  // namespace

Task<std::optional<DateTime>> pickDate(Gtk::Widget& anchor, DatePickerOptions options) {
  return awaitDate(std::make_unique<DatePickerState>(anchor, options));
}

}  // namespace kelvara
