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
  std::string localeName = "en";  // the language of the month's name and the weekday row
};

// A month calendar with Cancel and OK in a modal popover on `anchor`. Days outside the range
// are unavailable and a click on one keeps the day picked before; paging shows another month
// and keeps the chosen day. Yields the picked day's local midnight, or none when the popover
// closes any other way. `anchor` must outlive the wait.
Task<std::optional<DateTime>> pickDate(Gtk::Widget& anchor, DatePickerOptions options);

}  // namespace kelvara
