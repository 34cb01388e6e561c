/*
 * Builds a date picker from a calendar model, the calendar widget drawn from it and a popover
 * anchored on the caller's widget, then waits for the popover's answer. All three live in one heap
 * object that the coroutine owns, so they stay alive until the popover answers.
 */
#include "app/core/ui/date_picker.h"

#include <memory>

#include "app/core/ui/month_calendar.h"
#include "app/core/ui/picker_popover.h"

namespace kelvara {
namespace {

// The calendar and its popover.
struct DatePickerState {
  DatePickerState(Gtk::Widget& anchor, const DatePickerOptions& options)
      : model({options.first, options.last}, options.initial),
        calendar(model, options.localeName),
        popover(anchor, calendar, options.okLabel, options.cancelLabel, "date-picker") {
    calendar.set_name("date-picker-calendar");
    // The popover is up: the keyboard starts on the chosen day.
    calendar.focusKeyboardDay();
  }

  // Declared first because members are built in this order: the calendar needs the model, and the
  // popover needs the calendar.
  MonthCalendarModel model;
  MonthCalendar calendar;
  PickerPopover popover;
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
