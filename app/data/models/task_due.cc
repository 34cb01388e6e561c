/*
 * Turns the stored due date and due time into a deadline date or date-time.
 */
#include "app/data/models/task_due.h"

#include "app/data/models/calendar_date.h"

namespace kelvara {

std::optional<DateTime> dueDayOf(const std::optional<std::string>& dueDate) {
  if (!dueDate) return std::nullopt;
  return parseCalendarDate(*dueDate);
}

std::optional<DateTime> dueLocalOf(const std::optional<std::string>& dueDate,
                                   std::optional<int64_t> dueTime) {
  const auto day = dueDayOf(dueDate);
  if (!day) return std::nullopt;
  // The due time goes in as minutes with the hour set to 0, so 570 minutes gives 09:30 local;
  // without a due time it is local midnight.
  return DateTime::local(day->year(), day->month(), day->day(), 0, dueTime.value_or(0));
}

bool isAllDayOf(const std::optional<std::string>& dueDate, std::optional<int64_t> dueTime) {
  // The date text is not parsed here, so this never throws, even on a bad date.
  return dueDate.has_value() && !dueTime.has_value();
}

}  // namespace kelvara
