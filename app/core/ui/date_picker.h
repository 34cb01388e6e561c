#pragma once

#include <optional>
#include <string>

#include "app/base/date_time.h"
#include "app/base/task.h"

namespace Gtk {
class Widget;
}  // namespace Gtk

namespace kelvara {

struct DatePickerOptions {
  DateTime first;    // the days that can be picked, both included (local dates)
  DateTime initial;  // clamped into the range
  DateTime last;
  std::string okLabel;
  std::string cancelLabel;
};

// A month calendar with Cancel and OK in a modal popover on `anchor`. The calendar itself has
// no range: a day picked outside snaps back to the nearest day inside; paging shows another
// month and keeps the chosen day. Yields the picked day's
// local midnight, or none when the popover closes any other way. `anchor` must outlive the wait.
Task<std::optional<DateTime>> pickDate(Gtk::Widget& anchor, DatePickerOptions options);

}  // namespace kelvara
