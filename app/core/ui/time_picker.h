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
};

// Hour and minute spin buttons (two digits, wrapping) with Cancel and OK in a modal popover on
// `anchor`. Yields the time on OK, none when the popover closes any other way. `anchor` must
// outlive the wait.
Task<std::optional<TimeOfDay>> pickTime(Gtk::Widget& anchor, TimePickerOptions options);

}  // namespace kelvara
