/*
 * Builds a time picker in a popover and turns the chosen hour and minute into a TimeOfDay.
 * pickTime constructs a TimePickerState, whose constructor sets up the spin buttons and the
 * day-half button and lays them out in a row. It then hands that state to a coroutine that owns it
 * until the popover reports a choice. Only on OK is the state read back, through picked(), which
 * folds the 12-hour display into 0–23.
 */
#include "app/core/ui/time_picker.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/spinbutton.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/core/ui/picker_popover.h"
#include "app/l10n/locale_formatting.h"

namespace kelvara {
namespace {

// Each spin wraps past its ends, steps by 1 and pages by 5, and shows its value through `format`.
// Returning true from the output handler keeps GTK from writing its own text over it. The handler
// holds `spin` by reference, so the spin must outlive the connection.
void setUpSpin(Gtk::SpinButton& spin, int min, int max, int value, const char* name, const char* format) {
  spin.set_name(name);
  spin.set_range(min, max);
  spin.set_increments(1, 5);
  spin.set_digits(0);
  spin.set_wrap(true);
  spin.set_numeric(true);
  gtk_orientable_set_orientation(GTK_ORIENTABLE(spin.gobj()), GTK_ORIENTATION_VERTICAL);
  spin.set_value(std::clamp(value, min, max));
  spin.signal_output().connect([&spin, format] {
    char text[8];
    std::snprintf(text, sizeof text, format, spin.get_value_as_int());
    spin.set_text(text);
    return true;
  });
}

// `row` is declared before `popover`, so it is built first and can be handed to the popover in the
// initializer list.
struct TimePickerState {
  TimePickerState(Gtk::Widget& anchor, const TimePickerOptions& options)
      : twelveHour(options.use12Hour),
        localeName(options.localeName),
        popover(anchor, row, options.okLabel, options.cancelLabel, "time-picker") {
    const int initialHour = std::clamp(options.initial.hour, 0, 23);
    if (twelveHour) {
      setUpSpin(hour, 1, 12, twelveHourOf(initialHour), "time-picker-hour", "%d");
    } else {
      setUpSpin(hour, 0, 23, initialHour, "time-picker-hour", "%02d");  // "09"
    }
    setUpSpin(minute, 0, 59, options.initial.minute, "time-picker-minute", "%02d");
    row.set_halign(Gtk::ALIGN_CENTER);
    if (twelveHour) {
      afternoon = initialHour >= 12;
      period.set_name("time-picker-period");
      period.set_valign(Gtk::ALIGN_CENTER);
      period.signal_clicked().connect([this] {
        afternoon = !afternoon;
        showPeriod();
      });
      showPeriod();
      // The day-half button goes before the hour for locales that write it first, and after the
      // minute otherwise.
      if (dayPeriodComesFirst(localeName)) row.pack_start(period, Gtk::PACK_SHRINK);
    }
    row.pack_start(hour, Gtk::PACK_SHRINK);
    row.pack_start(colon, Gtk::PACK_SHRINK);
    row.pack_start(minute, Gtk::PACK_SHRINK);
    if (twelveHour && !dayPeriodComesFirst(localeName)) row.pack_start(period, Gtk::PACK_SHRINK);
    row.show_all();
  }

  void showPeriod() { period.set_label(dayPeriodLabel(localeName, afternoon)); }

  TimeOfDay picked() {
    // A value typed but not yet taken by the spin buttons counts.
    hour.update();
    minute.update();
    const int m = std::clamp(minute.get_value_as_int(), 0, 59);
    if (!twelveHour) return {std::clamp(hour.get_value_as_int(), 0, 23), m};
    // Hour 12 maps to 0 before the afternoon offset is added: 12 AM gives 0, 12 PM gives 12, and 3
    // PM gives 15.
    return {std::clamp(hour.get_value_as_int(), 1, 12) % 12 + (afternoon ? 12 : 0), m};
  }

  bool twelveHour;
  std::string localeName;
  bool afternoon = false;
  Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Button period;
  Gtk::SpinButton hour;
  Gtk::Label colon{":"};
  Gtk::SpinButton minute;
  PickerPopover popover;
};

// Taking the state by value keeps its widgets and popover alive in the coroutine frame until the
// choice arrives; any answer but OK yields none.
Task<std::optional<TimeOfDay>> awaitTime(std::unique_ptr<TimePickerState> state) {
  const bool ok = co_await state->popover.chosen();
  if (!ok) co_return std::nullopt;
  co_return state->picked();
}

}  // namespace

Task<std::optional<TimeOfDay>> pickTime(Gtk::Widget& anchor, TimePickerOptions options) {
  return awaitTime(std::make_unique<TimePickerState>(anchor, options));
}

}  // namespace kelvara
