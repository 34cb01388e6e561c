/*
 * Turns one occurrence's due time and reminder into timing that does not depend on the date, and
 * turns that timing back into a reminder for another occurrence date. fromOccurrence stores the
 * reminder as a day offset and a minute of the day; reminderOn applies them to a new date.
 */
#include "app/data/models/series_timing.h"

#include <stdexcept>

#include "app/data/models/calendar_date.h"

namespace kelvara {

SeriesTiming SeriesTiming::fromOccurrence(const std::optional<DateTime>& occurrenceDate,
                                          std::optional<int64_t> dueTime,
                                          const std::optional<DateTime>& reminderAt) {
  // Without both dates no offset can be measured, so only the due time carries over.
  if (!occurrenceDate || !reminderAt) return {dueTime, std::nullopt, std::nullopt};
  const DateTime reminder = reminderAt->toLocal();
  // Both are UTC midnights, so the difference is a whole number of days.
  const int64_t seconds =
      toUnixSeconds(occurrenceDate->instant()) - toUnixSeconds(calendarDateOf(reminder).instant());
  // For an occurrence on 10 March and a local reminder at 8 March 09:30, this gives 2 days before
  // and 570 minutes.
  return {dueTime, seconds / 86'400, minutesOfDay(reminder)};
}

std::optional<DateTime> SeriesTiming::reminderOn(const DateTime& date) const {
  if (!reminderDaysBefore) return std::nullopt;
  int64_t day;
  // A large stored offset could overflow the subtraction, so it is checked. A day that falls to
  // zero or below is handed to DateTime::local unchanged: day 3 with 5 days before gives -2.
  if (__builtin_sub_overflow(int64_t{date.day()}, *reminderDaysBefore, &day)) {
    throw std::range_error("reminder day out of range");
  }
  return DateTime::local(date.year(), date.month(), day, 0, reminderTime.value_or(0));
}

}  // namespace kelvara
