#pragma once

#include <optional>
#include <string>

#include "app/base/task.h"
#include "app/base/time_of_day.h"

namespace Gtk {
class Widget;
}  // namespace Gtk

namespace kelvara {

struct TimePickerOptions {
  TimeOfDay initial;  // clamped to 00:00–23:59
  std::string okLabel;
  std::string cancelLabel;
  bool use12Hour = false;       // the 12-hour clock switch of the settings
  std::string localeName = "en";  // how the 12-hour clock writes the half of the day
};

// Hour and minute spin buttons (wrapping) with Cancel and OK in a modal popover on `anchor`:
// two-digit hours 00-23, or on the 12-hour clock hours 1-12 with a button for the half of the
// day ("AM"/"PM", before the hour as "上午"/"下午" in Chinese). Yields the time on OK, none when
// the popover closes any other way. `anchor` must outlive the wait.
Task<std::optional<TimeOfDay>> pickTime(Gtk::Widget& anchor, TimePickerOptions options);

}  // namespace kelvara
