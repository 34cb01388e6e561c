#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/base/time.h"

namespace kelvara {

// A moment together with the zone it is read in: UTC, or the process's local time zone (TZ).
// Year, month, day, hour and so on are what the moment shows in that zone. Two values are
// equal when they denote the same moment in the same zone.
//
// Values span about ±273,000 years around 1970; building or stepping outside that range
// throws std::range_error, so no arithmetic on stored numbers can overflow.
class DateTime {
 public:
  // Parts out of range roll over by calendar arithmetic: month 13 is January of the next year,
  // day 0 the last day of the month before, 30 February is 1 or 2 March, minute 570 is 09:30.
  static DateTime utc(int64_t year, int64_t month = 1, int64_t day = 1, int64_t hour = 0,
                      int64_t minute = 0, int64_t second = 0);
  // The local wall-clock time of those parts, rolled over the same way before it is placed.
  // A wall time shown twice (clocks set back) is its first moment; a wall time the clocks
  // skip is read with the offset before the change, so 02:30 becomes 03:30 after a 1 h jump.
  static DateTime local(int64_t year, int64_t month = 1, int64_t day = 1, int64_t hour = 0,
                        int64_t minute = 0, int64_t second = 0);
  static DateTime utcFromInstant(Instant t);
  static DateTime localFromInstant(Instant t);
  // 00:00 local time of the local day that holds `t`.
  static DateTime localMidnightOf(Instant t);

  Instant instant() const { return _instant; }
  bool isUtc() const { return _utc; }
  DateTime toUtc() const { return DateTime(_instant, true); }
  DateTime toLocal() const { return DateTime(_instant, false); }

  // Fields as shown in this value's own zone.
  int64_t year() const;
  int month() const;   // 1-12
  int day() const;     // 1-31
  int hour() const;    // 0-23
  int minute() const;  // 0-59
  int second() const;  // 0-59
  int weekday() const;  // ISO: 1 = Monday … 7 = Sunday

  // 00:00 of this value's day, in its own zone.
  DateTime startOfDay() const;

  // Fixed steps of elapsed time, the zone kept: a day is exactly 86,400 s, also on a day
  // on which the local clock is moved.
  DateTime plusSeconds(int64_t seconds) const;
  DateTime plusDays(int64_t days) const;
  // Calendar steps: the same wall-clock fields with the date moved, rolled over like the
  // constructors (31 January plus one month is 3 March in 2025). A local day step over a
  // daylight-saving change is 23 or 25 hours long.
  DateTime plusCalendarDays(int64_t days) const;
  DateTime plusMonths(int64_t months) const;
  DateTime plusYears(int64_t years) const;

  bool isBefore(const DateTime& other) const { return _instant < other._instant; }
  bool isAfter(const DateTime& other) const { return _instant > other._instant; }
  bool isAtSameMomentAs(const DateTime& other) const { return _instant == other._instant; }

  // "2025-03-05 09:30:00.000", with a trailing "Z" for a UTC value.
  std::string toString() const;

  bool operator==(const DateTime&) const = default;

 private:
  struct Fields;
  DateTime(Instant t, bool utc);
  Fields fields() const;

  Instant _instant;
  bool _utc;
};

// The local calendar day that holds `t`: from its first moment (00:00, or the end of a gap
// that swallows midnight) to the next day's, which is 23, 24 or 25 hours later.
struct LocalDay {
  Instant start;
  Instant end;  // excluded
  bool operator==(const LocalDay&) const = default;
};
LocalDay localDayContaining(Instant t);

// Calendar days from the date `from` shows in its zone to the date `to` shows in its own
// zone; negative when `to`'s date comes first. Times of day play no part.
int64_t calendarDaysBetween(const DateTime& from, const DateTime& to);

// `t` as local ISO-8601 date and time without a zone designator: "2025-03-14T10:00:00.000",
// with three more digits only when the microseconds are not zero ("2025-03-14T10:00:00.000123");
// years outside 0-9999 with a sign and six digits.
std::string formatLocalIsoDateTime(Instant t);

}  // namespace kelvara

template <>
struct std::hash<kelvara::DateTime> {
  size_t operator()(const kelvara::DateTime& value) const noexcept {
    const size_t h = std::hash<int64_t>()(value.instant().time_since_epoch().count());
    return value.isUtc() ? ~h : h;
  }
};
