#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/base/date_time.h"

namespace kelvara {

// Which days a repeating todo falls on. `type` is "daily", "weekly", "monthly" or "yearly";
// any other text is kept as it is and yields no further occurrence. `days` are ISO weekdays
// (1 = Monday … 7 = Sunday) for "weekly" and days of the month (1-31) for "monthly"; none
// means the anchor date's own weekday or day of the month. Dates in and out are calendar
// dates (UTC midnights).
class RepeatRule {
 public:
  // Keeps the distinct days in ascending order; an absent list means none.
  explicit RepeatRule(std::string type, std::optional<std::vector<int64_t>> days = std::nullopt);

  const std::string& type() const { return _type; }
  const std::vector<int64_t>& days() const { return _days; }

  // The next occurrence strictly after `date`; absent for an unknown type.
  std::optional<DateTime> nextAfter(const DateTime& date) const;
  // The first date on or after `date` that the rule allows.
  DateTime firstOnOrAfter(const DateTime& date) const;
  // Whether both dates fall into the same week (Monday to Sunday), month or year; for
  // "daily" and unknown types, whether they are the same date-time.
  bool samePeriod(const DateTime& a, const DateTime& b) const;
  // Same type text and the same set of days.
  bool sameAs(const RepeatRule& other) const;

 private:
  // The days that can name a day: days below 1 are passed over, so every step moves forward
  // and no walk over occurrences can loop, whatever the stored days hold.
  std::span<const int64_t> _steppingDays() const;
  // The rule's days fitted into the month of `date` (31 becomes 28 in February 2025),
  // distinct and ascending.
  std::vector<int64_t> _monthDays(const DateTime& date) const;

  std::string _type;
  std::vector<int64_t> _days;
};

}  // namespace kelvara
