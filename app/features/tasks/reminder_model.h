#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/base/date_time.h"
#include "app/l10n/locale_formatting.h"

namespace kelvara {

class AppLocalizations;
struct AppSettings;

// Day values of the reminder's days choice: -1 no reminder, 0 the deadline's day, n days
// before, and -2 the free date-and-time pick (never stays selected).
inline constexpr int64_t kNoReminderDays = -1;
inline constexpr int64_t kCustomReminderDays = -2;

struct ReminderItem {
  int64_t value;
  std::string label;
  bool operator==(const ReminderItem&) const = default;
};

// Which of the reminder row's forms shows.
enum class ReminderFormKind {
  noDeadline,  // one choice: no reminder, the set instant, custom
  dateOnly,    // days before a whole-day deadline and an hour of that day
  timed,       // days and minutes before a timed deadline
  custom,      // a value the two deadline forms cannot express: "MM/dd HH:mm" with a clear mark
};

// What the reminder row shows for a deadline and a reminder. `second*` is the hour (whole-day)
// or minutes (timed) choice; without items it is disabled and reads `secondPlaceholder`.
struct ReminderForm {
  ReminderFormKind kind = ReminderFormKind::noDeadline;
  std::vector<ReminderItem> dayItems;
  int64_t selectedDay = kNoReminderDays;
  std::vector<ReminderItem> secondItems;
  std::optional<int64_t> selectedSecond;
  std::string secondPlaceholder;
  std::string customText;  // the reminder as "MM/dd HH:mm" (custom form)
};

// "MM/dd HH:mm", "MM/dd" and "HH:mm" of a value's own fields; the time of day as `clock`
// writes it ("9:00 AM" / "上午9:00" on the 12-hour clock).
std::string formatMonthDayTime(const DateTime& value, const ClockStyle& clock);
std::string formatMonthDay(const DateTime& value);
std::string formatHourMinute(const DateTime& value, const ClockStyle& clock);

// Calendar days from the reminder's local date to the deadline's: positive when the
// reminder's day comes first. A 23- or 25-hour day between them counts as one day.
int64_t reminderDaysBetween(const DateTime& reminder, const DateTime& deadline);
// A day value that only shows while it is the current one: 0 or more, and not 0, 1 or 7.
bool isCustomReminderDays(int64_t days);

// The days choice: no reminder, same day, 1 day, 1 week, the current other value, custom.
std::vector<ReminderItem> reminderDayItems(const AppLocalizations& strings, int64_t current);

// The form for the deadline (local midnight for a whole day) and the reminder; times of day
// as `clock` writes them.
ReminderForm reminderFormFor(const AppLocalizations& strings, const ClockStyle& clock,
                             const std::optional<DateTime>& deadline, bool wholeDay,
                             const std::optional<DateTime>& reminder);

// The reminder after choosing `days` (-1 clears; -2 is the custom pick and changes nothing).
// A first choice lands at 09:00 of that day (whole-day) or 30 minutes before (timed). Days
// are calendar days at the same wall-clock time; minutes are elapsed time, taken after the
// day step.
std::optional<DateTime> reminderWithDays(const DateTime& deadline, bool wholeDay, const std::optional<DateTime>& reminder,
                                         int64_t days);
// The reminder after choosing the hour (whole-day) or the minutes before (timed).
std::optional<DateTime> reminderWithSecond(const DateTime& deadline, bool wholeDay,
                                           const std::optional<DateTime>& reminder, int64_t value);

// The default reminder for a freshly picked deadline from the settings; none for negative days.
std::optional<DateTime> presetReminder(const std::optional<DateTime>& deadline, bool wholeDay,
                                       const AppSettings& settings);

}  // namespace kelvara
