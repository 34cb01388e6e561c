/*
 * Converts between Instants and calendar fields, read either in UTC or in the process's local
 * zone. UTC fields come from plain day-count arithmetic (daysFromCivil and civilFromDays), while
 * local fields come from localtime_r, and local wall times are placed by localToSeconds.
 * Constructors roll their parts through wallSeconds with overflow-checked arithmetic, then
 * checkSeconds limits the result to ±kMaxSeconds or throws std::range_error. Calendar steps read
 * fields(), change one part, rebuild through utc or local, and add back the sub-second micros that
 * those constructors drop.
 */
#include "app/base/date_time.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace kelvara {
namespace {

constexpr int64_t kSecondsPerDay = 86'400;
constexpr int64_t kMicrosPerSecond = 1'000'000;
// ±100,000,000 days around 1970: far beyond any real date, and small enough that every
// product and sum below fits in 64 bits.
constexpr int64_t kMaxDays = 100'000'000;
// 8.64e12 s times 1,000,000 µs is 8.64e18, below the int64 limit of about 9.22e18, so instantOf
// cannot overflow once checkSeconds has passed.
constexpr int64_t kMaxSeconds = kMaxDays * kSecondsPerDay;
// Checked in wallSeconds before daysFromCivil, whose products are unchecked; the exact range test
// is left to checkSeconds.
constexpr int64_t kMaxYears = 300'000;

[[noreturn]] void throwOutOfRange() { throw std::range_error("date-time out of range"); }

int64_t checkedAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) throwOutOfRange();
  return r;
}

int64_t checkedMul(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) throwOutOfRange();
  return r;
}

// Rounds toward negative infinity: floorDiv(-1, 1000000) is -1 where plain division gives 0, so 1
// µs before the epoch has second -1 and subSecondMicros 999999.
int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if (a % b != 0 && ((a < 0) != (b < 0))) --q;
  return q;
}

int64_t floorMod(int64_t a, int64_t b) { return a - floorDiv(a, b) * b; }

int64_t floorSeconds(Instant t) { return floorDiv(t.time_since_epoch().count(), kMicrosPerSecond); }
int64_t subSecondMicros(Instant t) { return floorMod(t.time_since_epoch().count(), kMicrosPerSecond); }
Instant instantOf(int64_t seconds, int64_t micros) {
  return Instant(Micros(seconds * kMicrosPerSecond + micros));
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar (month 1-12, day 1-31).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, so the leap day falls last. Trace for 1970-01-01: y=1969, era=4,
  // yoe=369, doy=306, doe=135080, and 4*146097+135080-719468 = 0.
  y -= m <= 2 ? 1 : 0;
  const int64_t era = floorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t year;
  int month;
  int day;
};

// Inverse of daysFromCivil: shifts day 0 to 0000-03-01, then splits the count into 400-year eras
// and removes their leap days to find the year of the era.
Civil civilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = floorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// Seconds since 1970-01-01 00:00 of the given wall-clock parts read as UTC, every part
// rolled over by calendar arithmetic.
int64_t wallSeconds(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                    int64_t second) {
  // Month 13 gives month0 12, so one year is added and the month becomes January; month 0 gives
  // floorDiv -1 and floorMod 11, which is December of the year before.
  const int64_t month0 = checkedAdd(month, -1);
  const int64_t y = checkedAdd(year, floorDiv(month0, 12));
  if (y < -kMaxYears || y > kMaxYears) throwOutOfRange();
  // The day is added to the first of the month as an offset, so day 0 lands on the last day of the
  // previous month.
  const int64_t days = checkedAdd(daysFromCivil(y, floorMod(month0, 12) + 1, 1), checkedAdd(day, -1));
  int64_t s = checkedMul(days, kSecondsPerDay);
  s = checkedAdd(s, checkedMul(hour, 3600));
  s = checkedAdd(s, checkedMul(minute, 60));
  return checkedAdd(s, second);
}

void checkSeconds(int64_t s) {
  if (s < -kMaxSeconds || s > kMaxSeconds) throwOutOfRange();
}

// localtime_r returns null when it cannot convert the time_t; that is reported as out of range.
std::tm localFields(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) throwOutOfRange();
  return tm;
}

// tm_gmtoff is seconds east of UTC, so local wall seconds = UTC seconds + offset.
int64_t utcOffsetAt(int64_t seconds) { return localFields(seconds).tm_gmtoff; }

// The moment at which the local clock shows `wall`. mktime's choice between the two moments
// of a repeated wall time depends on what it was asked before, so both candidates are
// placed here with the offsets in force a day either side and checked.
int64_t localToSeconds(int64_t wall) {
  // The probes reach a day either side of `wall`, so the input is allowed a two-day margin; the
  // caller still applies checkSeconds.
  if (wall < -kMaxSeconds - 2 * kSecondsPerDay || wall > kMaxSeconds + 2 * kSecondsPerDay) {
    throwOutOfRange();
  }
  // Example with +1 h before and +2 h after a jump from 02:00 to 03:00: wall 02:30 gives 01:30 and
  // 00:30 UTC. These show 03:30 and 01:30, so neither matches, and 01:30 UTC (03:30 local) is
  // returned. On a change back at 03:00, 02:30 gives 00:30 UTC, which matches first.
  const int64_t withOffsetBefore = wall - utcOffsetAt(wall - kSecondsPerDay);
  const int64_t withOffsetAfter = wall - utcOffsetAt(wall + kSecondsPerDay);
  const int64_t first = std::min(withOffsetBefore, withOffsetAfter);
  const int64_t second = std::max(withOffsetBefore, withOffsetAfter);
  if (first + utcOffsetAt(first) == wall) return first;
  if (second + utcOffsetAt(second) == wall) return second;
  return withOffsetBefore;  // skipped by the clock: lands after the gap
}

}  // namespace

// Weekday uses ISO numbering, 1 = Monday to 7 = Sunday.
struct DateTime::Fields {
  int64_t year;
  int month, day, hour, minute, second, weekday;
};

DateTime::DateTime(Instant t, bool utc) : _instant(t), _utc(utc) {}

DateTime DateTime::utc(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                       int64_t second) {
  const int64_t s = wallSeconds(year, month, day, hour, minute, second);
  checkSeconds(s);
  return DateTime(instantOf(s, 0), true);
}

DateTime DateTime::local(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                         int64_t second) {
  const int64_t s = localToSeconds(wallSeconds(year, month, day, hour, minute, second));
  checkSeconds(s);
  return DateTime(instantOf(s, 0), false);
}

DateTime DateTime::utcFromInstant(Instant t) {
  checkSeconds(floorSeconds(t));
  return DateTime(t, true);
}

DateTime DateTime::localFromInstant(Instant t) {
  checkSeconds(floorSeconds(t));
  return DateTime(t, false);
}

DateTime DateTime::localMidnightOf(Instant t) { return localFromInstant(t).startOfDay(); }

DateTime::Fields DateTime::fields() const {
  const int64_t s = floorSeconds(_instant);
  if (_utc) {
    // floorMod keeps days before 1970 right: day -1 gives floorMod(2, 7) + 1 = 3, a Wednesday.
    const int64_t days = floorDiv(s, kSecondsPerDay);
    const int64_t secondOfDay = s - days * kSecondsPerDay;
    const Civil c = civilFromDays(days);
    return {c.year,
            c.month,
            c.day,
            static_cast<int>(secondOfDay / 3600),
            static_cast<int>(secondOfDay / 60 % 60),
            static_cast<int>(secondOfDay % 60),
            static_cast<int>(floorMod(days + 3, 7) + 1)};  // 1970-01-01 was a Thursday
  }
  // tm_wday counts Sunday as 0, so it is mapped to 7.
  const std::tm tm = localFields(s);
  return {int64_t{tm.tm_year} + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
          tm.tm_sec, tm.tm_wday == 0 ? 7 : tm.tm_wday};
}

int64_t DateTime::year() const { return fields().year; }
int DateTime::month() const { return fields().month; }
int DateTime::day() const { return fields().day; }
int DateTime::hour() const { return fields().hour; }
int DateTime::minute() const { return fields().minute; }
int DateTime::second() const { return fields().second; }
int DateTime::weekday() const { return fields().weekday; }

// Rebuilding through local() means a day whose midnight falls in a clock gap starts at the end of
// that gap.
DateTime DateTime::startOfDay() const {
  const Fields f = fields();
  return _utc ? utc(f.year, f.month, f.day) : local(f.year, f.month, f.day);
}

DateTime DateTime::plusSeconds(int64_t seconds) const {
  // This bound keeps the sum below from overflowing for any in-range base; checkSeconds then does
  // the real check.
  if (seconds < -2 * kMaxSeconds || seconds > 2 * kMaxSeconds) throwOutOfRange();
  const int64_t s = floorSeconds(_instant) + seconds;
  checkSeconds(s);
  return DateTime(instantOf(s, subSecondMicros(_instant)), _utc);
}

DateTime DateTime::plusDays(int64_t days) const {
  if (days < -2 * kMaxDays || days > 2 * kMaxDays) throwOutOfRange();
  return plusSeconds(days * kSecondsPerDay);
}

// Rebuilt from the wall fields, so a local step over a clock change keeps the time of day and may
// be 23 or 25 hours long.
DateTime DateTime::plusCalendarDays(int64_t days) const {
  if (days < -2 * kMaxDays || days > 2 * kMaxDays) throwOutOfRange();
  const Fields f = fields();
  const int64_t day = checkedAdd(f.day, days);
  const DateTime moved = _utc ? utc(f.year, f.month, day, f.hour, f.minute, f.second)
                              : local(f.year, f.month, day, f.hour, f.minute, f.second);
  return DateTime(moved._instant + Micros(subSecondMicros(_instant)), _utc);
}

// No range test of its own: checkedAdd and the year bound in wallSeconds throw for huge month
// counts.
DateTime DateTime::plusMonths(int64_t months) const {
  const Fields f = fields();
  const int64_t month = checkedAdd(f.month, months);
  const DateTime moved = _utc ? utc(f.year, month, f.day, f.hour, f.minute, f.second)
                              : local(f.year, month, f.day, f.hour, f.minute, f.second);
  return DateTime(moved._instant + Micros(subSecondMicros(_instant)), _utc);
}

DateTime DateTime::plusYears(int64_t years) const {
  // ±600,000 years times 12 fits easily in 64 bits before plusMonths checks it.
  if (years < -2 * kMaxYears || years > 2 * kMaxYears) throwOutOfRange();
  return plusMonths(years * 12);
}

std::string DateTime::toString() const {
  const Fields f = fields();
  char text[64];
  // Milliseconds are truncated: 999,999 µs prints as ".999".
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d:%02d.%03d%s",
                static_cast<long long>(f.year), f.month, f.day, f.hour, f.minute, f.second,
                static_cast<int>(subSecondMicros(_instant) / 1000), _utc ? "Z" : "");
  return text;
}

LocalDay localDayContaining(Instant t) {
  const DateTime local = DateTime::localFromInstant(t);
  // Day + 1 rolls over the end of the month, and placing both midnights through local() gives 23-
  // or 25-hour days across clock changes.
  return {DateTime::local(local.year(), local.month(), local.day()).instant(),
          DateTime::local(local.year(), local.month(), int64_t{local.day()} + 1).instant()};
}

int64_t calendarDaysBetween(const DateTime& from, const DateTime& to) {
  // Each date is read in its own value's zone, so 2025-03-31 to 2025-04-01 gives 1 whatever the
  // times.
  return daysFromCivil(to.year(), to.month(), to.day()) - daysFromCivil(from.year(), from.month(), from.day());
}

std::string formatLocalIsoDateTime(Instant end) {
  const DateTime local = DateTime::localFromInstant(end);
  // C++ % keeps the sign of the dividend, so -1 µs gives -1, which becomes 999999, matching the
  // floor second that local reads.
  int64_t micros = end.time_since_epoch().count() % 1'000'000;
  if (micros < 0) micros += 1'000'000;
  const int64_t y = local.year();
  char yearText[32];
  if (y >= 0 && y <= 9999) {
    std::snprintf(yearText, sizeof yearText, "%04lld", static_cast<long long>(y));
  } else {
    // Year 12345 prints "+012345"; year -5 prints "-000005".
    std::snprintf(yearText, sizeof yearText, "%c%06lld", y < 0 ? '-' : '+', static_cast<long long>(y < 0 ? -y : y));
  }
  char text[64];
  std::snprintf(text, sizeof text, "%s-%02d-%02dT%02d:%02d:%02d.%03lld", yearText, local.month(), local.day(),
                local.hour(), local.minute(), local.second(), static_cast<long long>(micros / 1000));
  std::string result = text;
  // 123 µs gives ".000" followed by "123".
  if (micros % 1000 != 0) {
    std::snprintf(text, sizeof text, "%03lld", static_cast<long long>(micros % 1000));
    result += text;
  }
  return result;
}

}  // namespace kelvara
