#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/base/date_time.h"

namespace kelvara {

// A todo's deadline as derived from its stored due date ("yyyy-MM-dd" text) and due time
// (minutes since midnight). The first two throw as parseCalendarDate does on a bad date.

// The due date as a calendar date, or absent without one.
std::optional<DateTime> dueDayOf(const std::optional<std::string>& dueDate);
// The local date-time of the deadline: the due date at its due time, or local midnight at
// the start of the day for a whole-day deadline; absent without a due date.
std::optional<DateTime> dueLocalOf(const std::optional<std::string>& dueDate,
                                   std::optional<int64_t> dueTime);
// A due date without a due time (a todo without a deadline is not all-day).
bool isAllDayOf(const std::optional<std::string>& dueDate, std::optional<int64_t> dueTime);

}  // namespace kelvara
