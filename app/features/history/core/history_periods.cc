/*
 * Turns modes and custom picks into ranges of instants. The date helpers work on local calendar
 * dates: a day runs from one local midnight to the next, built through DateTime::local with day or
 * month offsets. CustomRange widens its date ends to whole days, months or years and counts the
 * buckets between them. queryRange sets what a load reads and currentPeriodRange sets what the
 * rankings cover; both return inclusive ranges that end one second before an exclusive bound.
 */
#include "app/features/history/core/history_periods.h"

#include <algorithm>

namespace kelvara {

namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;

// Inclusive ends are set one second before the exclusive bound they are derived from.
constexpr Micros kOneSecond = std::chrono::seconds(1);

year_month_day dateOf(const DateTime& local) {
  return year_month_day{year{static_cast<int>(local.year())}, month{static_cast<unsigned>(local.month())},
                        day{static_cast<unsigned>(local.day())}};
}

Instant localMonthStart(int64_t y, int64_t m) { return DateTime::local(y, m, 1).instant(); }

}  // namespace

year_month_day localDateOf(Instant t) { return dateOf(DateTime::localFromInstant(t)); }

Instant localMidnight(year_month_day date, int64_t plusDays) {
  return DateTime::local(static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                         static_cast<int64_t>(static_cast<unsigned>(date.day())) + plusDays)
      .instant();
}

// Subtracting sys_days gives the exact count of calendar days, whatever the local clock changes.
int64_t daysBetween(year_month_day from, year_month_day to) { return (sys_days(to) - sys_days(from)).count(); }

Instant weekStart(Instant t) {
  const DateTime local = DateTime::localFromInstant(t);
  // The header puts the week start on Monday, so weekday() − 1 is the number of days back: a
  // Wednesday with weekday 3 steps back 2 days.
  return localMidnight(dateOf(local), -(local.weekday() - 1));
}

Instant todayEnd(Instant now) { return localDayContaining(now).end - kOneSecond; }

Instant CustomRange::startInclusive() const {
  switch (grain) {
    case CustomGrain::day: return localMidnight(dateOf(from.toLocal()));
    case CustomGrain::month: return localMonthStart(from.toLocal().year(), from.toLocal().month());
    case CustomGrain::year: return localMonthStart(from.toLocal().year(), 1);
  }
  return {};
}

Instant CustomRange::endExclusive() const {
  switch (grain) {
    case CustomGrain::day: return localMidnight(dateOf(to.toLocal()), 1);
    // Month 13 is passed for a December end, the same as in the bucket helpers.
    case CustomGrain::month: return localMonthStart(to.toLocal().year(), to.toLocal().month() + 1);
    case CustomGrain::year: return localMonthStart(to.toLocal().year() + 1, 1);
  }
  return {};
}

int CustomRange::bucketCount() const {
  const DateTime first = from.toLocal();
  const DateTime last = to.toLocal();
  int64_t count = 0;
  switch (grain) {
    case CustomGrain::day: count = daysBetween(dateOf(first), dateOf(last)) + 1; break;
    case CustomGrain::month:
      // From 2023-11 to 2024-02 this gives (2024 − 2023) * 12 + 2 − 11 + 1 = 4 months.
      count = (last.year() - first.year()) * 12 + last.month() - first.month() + 1;
      break;
    case CustomGrain::year: count = last.year() - first.year() + 1; break;
  }
  // A reversed range gives a negative count, which becomes 0.
  return static_cast<int>(std::max<int64_t>(count, 0));
}

InstantRange queryRange(RangeMode mode, const std::optional<CustomRange>& customRange, Instant now) {
  const Instant end = todayEnd(now);
  const Instant monday = weekStart(now);
  switch (mode) {
    // Day mode reads Monday through the last second of Sunday, capped at the last second of today,
    // so on a Wednesday it stops at Wednesday 23:59:59.
    case RangeMode::day: return {monday, std::min(localMidnight(localDateOf(monday), 7) - kOneSecond, end)};
    // Week mode reads from the Monday three weeks back, the start of the first of the four week
    // buckets.
    case RangeMode::week: return {localMidnight(localDateOf(monday), -21), end};
    case RangeMode::month: return {localMonthStart(DateTime::localFromInstant(now).year(), 1), end};
    case RangeMode::year:
    // Year mode reads from 2000 as all mode does, so earliestYear sees every row.
    case RangeMode::all: return {localMonthStart(2000, 1), end};
    case RangeMode::custom:
      if (customRange) return {customRange->startInclusive(), customRange->endExclusive() - kOneSecond};
      {
        // No range yet: an instant nothing can have started at, so a load finds nothing.
        const Instant tomorrow = localDayContaining(now).end;
        return {tomorrow, tomorrow};
      }
  }
  return {};
}

InstantRange currentPeriodRange(RangeMode mode, const std::optional<CustomRange>& customRange,
                                const Bucket* lockedBucket, Instant now) {
  // A locked bucket takes precedence over the mode, and its exclusive end is turned into an
  // inclusive one.
  if (lockedBucket) return {lockedBucket->start, lockedBucket->end - kOneSecond};
  const Instant end = todayEnd(now);
  const DateTime local = DateTime::localFromInstant(now);
  switch (mode) {
    case RangeMode::day: return {DateTime::localMidnightOf(now).instant(), end};
    case RangeMode::week: return {weekStart(now), end};
    case RangeMode::month: return {localMonthStart(local.year(), local.month()), end};
    case RangeMode::year: return {localMonthStart(local.year(), 1), end};
    case RangeMode::all: return {localMonthStart(2000, 1), end};
    case RangeMode::custom:
      if (customRange) return {customRange->startInclusive(), customRange->endExclusive() - kOneSecond};
      // With no custom range picked, the period is just today's last second.
      return {end, end};
  }
  return {};
}

std::optional<int> xLabelStrideForCustom(RangeMode mode, const std::optional<CustomRange>& customRange) {
  if (mode != RangeMode::custom || !customRange || customRange->grain != CustomGrain::day) return std::nullopt;
  const int count = customRange->bucketCount();
  if (count <= 5) return std::nullopt;
  // The stride is count / 5 rounded up: 12 days give (12 + 4) / 5 = 3.
  return (count + 4) / 5;
}

}  // namespace kelvara
