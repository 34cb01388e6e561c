#include "app/core/ui/date_picker.h"

#include <gtkmm/calendar.h>

#include <memory>

#include "app/core/ui/picker_popover.h"

namespace kelvara {
namespace {

DateTime localDate(const DateTime& value) {
  const DateTime local = value.toLocal();
  return DateTime::local(local.year(), local.month(), local.day());
}

// The calendar and its popover; the calendar's months count from 0.
struct DatePickerState {
  DatePickerState(Gtk::Widget& anchor, DatePickerOptions options)
      : first(localDate(options.first)),
        last(localDate(options.last)),
        popover(anchor, calendar, options.okLabel, options.cancelLabel, "date-picker") {
    calendar.set_name("date-picker-calendar");
    show(clamp(localDate(options.initial)));
    calendar.signal_day_selected().connect([this] { snapIntoRange(); });
    calendar.signal_month_changed().connect([this] { snapIntoRange(); });
  }

  DateTime clamp(const DateTime& day) const {
    if (day.isBefore(first)) return first;
    if (day.isAfter(last)) return last;
    return day;
  }

  void show(const DateTime& day) {
    snapping = true;
    calendar.select_month(static_cast<guint>(day.month() - 1), static_cast<guint>(day.year()));
    calendar.select_day(static_cast<guint>(day.day()));
    snapping = false;
  }

  DateTime selected() const {
    guint year = 0, month = 0, day = 0;
    calendar.get_date(year, month, day);
    // No day selected (0) reads as the first of the month.
    return DateTime::local(year, static_cast<int64_t>(month) + 1, day == 0 ? 1 : day);
  }

  void snapIntoRange() {
    if (snapping) return;
    const DateTime day = selected();
    const DateTime inside = clamp(day);
    if (!(inside == day)) show(inside);
  }

  DateTime first;
  DateTime last;
  Gtk::Calendar calendar;
  PickerPopover popover;
  bool snapping = false;
};

Task<std::optional<DateTime>> awaitDate(std::unique_ptr<DatePickerState> state) {
  const bool ok = co_await state->popover.chosen();
  if (!ok) co_return std::nullopt;
  co_return state->clamp(state->selected());
}

}  // namespace

Task<std::optional<DateTime>> pickDate(Gtk::Widget& anchor, DatePickerOptions options) {
  return awaitDate(std::make_unique<DatePickerState>(anchor, std::move(options)));
}

}  // namespace kelvara
