#include "app/core/ui/time_picker.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/spinbutton.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/core/ui/picker_popover.h"

namespace kelvara {
namespace {

void setUpSpin(Gtk::SpinButton& spin, int max, int value, const char* name) {
  spin.set_name(name);
  spin.set_range(0, max);
  spin.set_increments(1, 5);
  spin.set_digits(0);
  spin.set_wrap(true);
  spin.set_numeric(true);
  gtk_orientable_set_orientation(GTK_ORIENTABLE(spin.gobj()), GTK_ORIENTATION_VERTICAL);
  spin.set_value(std::clamp(value, 0, max));
  // Two digits: "09", "00".
  spin.signal_output().connect([&spin] {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", spin.get_value_as_int());
    spin.set_text(text);
    return true;
  });
}

struct TimePickerState {
  TimePickerState(Gtk::Widget& anchor, const TimePickerOptions& options)
      : popover(anchor, row, options.okLabel, options.cancelLabel, "time-picker") {
    setUpSpin(hour, 23, options.initial.hour, "time-picker-hour");
    setUpSpin(minute, 59, options.initial.minute, "time-picker-minute");
    row.set_halign(Gtk::ALIGN_CENTER);
    row.pack_start(hour, Gtk::PACK_SHRINK);
    row.pack_start(colon, Gtk::PACK_SHRINK);
    row.pack_start(minute, Gtk::PACK_SHRINK);
    row.show_all();
  }

  Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::SpinButton hour;
  Gtk::Label colon{":"};
  Gtk::SpinButton minute;
  PickerPopover popover;
};

Task<std::optional<TimeOfDay>> awaitTime(std::unique_ptr<TimePickerState> state) {
  const bool ok = co_await state->popover.chosen();
  if (!ok) co_return std::nullopt;
  // A value typed but not yet taken by the spin buttons counts.
  state->hour.update();
  state->minute.update();
  co_return TimeOfDay{std::clamp(state->hour.get_value_as_int(), 0, 23),
                      std::clamp(state->minute.get_value_as_int(), 0, 59)};
}

}  // namespace

Task<std::optional<TimeOfDay>> pickTime(Gtk::Widget& anchor, TimePickerOptions options) {
  return awaitTime(std::make_unique<TimePickerState>(anchor, options));
}

}  // namespace kelvara
