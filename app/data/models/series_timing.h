#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/base/date_time.h"

namespace kelvara {

// The deadline time and reminder that a repeating series carries from one occurrence to the
// next, in the order of its stored columns.
struct SeriesTiming {
  // Due time of every occurrence in minutes since midnight; absent for whole-day deadlines.
  std::optional<int64_t> dueTime;
  // Whole days between the reminder's day and the occurrence date (0 = the same day,
  // negative = after it); absent when the series has no reminder.
  std::optional<int64_t> reminderDaysBefore;
  // The reminder's time of day in minutes since midnight.
  std::optional<int64_t> reminderTime;

  // The timing of one occurrence on `occurrenceDate` (a calendar date) due at `dueTime`
  // with its reminder at `reminderAt`.
  static SeriesTiming fromOccurrence(const std::optional<DateTime>& occurrenceDate,
                                     std::optional<int64_t> dueTime,
                                     const std::optional<DateTime>& reminderAt);

  // The local reminder date-time of the occurrence on `date`, or absent without a reminder.
  // Throws std::range_error when stored numbers put it beyond the supported range.
  std::optional<DateTime> reminderOn(const DateTime& date) const;

  bool operator==(const SeriesTiming&) const = default;
};

}  // namespace kelvara
