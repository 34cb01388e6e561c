#include "app/features/history/core/history_buckets.h"

#include <algorithm>
#include <functional>
#include <string>

#include "app/features/history/core/history_rows.h"

namespace kelvara {

namespace {

std::string monthDay(std::chrono::year_month_day date) {
  // Numbers are not padded: 7 March gives "3/7".
  return std::to_string(static_cast<unsigned>(date.month())) + "/" + std::to_string(static_cast<unsigned>(date.day()));
}

std::string monthName(unsigned month) { return std::to_string(month) + "月"; }

// `count` buckets, bucket i starting at `startOf(i)`; counts are filled in afterwards.
std::vector<Bucket> buildBuckets(int count, const std::function<std::string(Instant)>& label,
                                 const std::function<Instant(Instant)>& end,
                                 const std::function<Instant(int)>& startOf) {
  std::vector<Bucket> buckets;
  // A negative count builds no buckets, and the max stops reserve from receiving that negative
  // value as a huge size.
  buckets.reserve(std::max(count, 0));
  for (int i = 0; i < count; ++i) {
    const Instant start = startOf(i);
    // Counts start at zero and are filled in by computePeriodBuckets. Each end is computed from
    // its own start.
    buckets.push_back({label(start), start, end(start), 0, 0});
  }
  return buckets;
}

// The bucket holding `t`: buckets follow each other, so the last one starting at or before it.
Bucket* bucketAt(std::vector<Bucket>& buckets, Instant t) {
  // upper_bound finds the first bucket starting strictly after t, so the bucket before it is the
  // only one that can hold t.
  auto after = std::upper_bound(buckets.begin(), buckets.end(), t,
                                [](Instant value, const Bucket& bucket) { return value < bucket.start; });
  // A time before the first bucket's start lies outside every bucket and is not counted.
  if (after == buckets.begin()) return nullptr;
  Bucket& candidate = *(after - 1);
  // The end check drops times past the last bucket's end, such as a session after the chart's
  // final day.
  return t < candidate.end ? &candidate : nullptr;
}

int64_t yearOf(Instant t) { return DateTime::localFromInstant(t).year(); }

int64_t earliestYear(const HistoryRows& rows, int64_t fallback) {
  int64_t earliest = fallback;
  for (const auto& session : rows.workSessions) earliest = std::min(earliest, yearOf(session.startedAt));
  for (const auto& task : rows.completedTasks)
    if (task.completedAt) earliest = std::min(earliest, yearOf(*task.completedAt));
  return earliest;
}

// Callers pass months past 12 here, such as December + 1 for the month after December, or
// firstMonth + i across years.
Instant monthStart(int64_t year, int64_t month) { return DateTime::local(year, month, 1).instant(); }

std::vector<Bucket> dayBuckets(int count, Instant first) {
  const auto firstDate = localDateOf(first);
  // Bucket i starts at the local midnight i calendar days after the first date and ends at the
  // next date's midnight, so a day with a clock change is still one bucket.
  return buildBuckets(
      count, [](Instant start) { return monthDay(localDateOf(start)); },
      [](Instant start) { return localMidnight(localDateOf(start), 1); },
      [&](int i) { return localMidnight(firstDate, i); });
}

std::vector<Bucket> monthBuckets(int count, int64_t firstYear, int64_t firstMonth,
                                 const std::function<std::string(Instant)>& label) {
  return buildBuckets(
      count, label,
      [](Instant start) {
        const DateTime local = DateTime::localFromInstant(start);
        // A month bucket ends where the next calendar month starts: a bucket starting 2024-12-01
        // ends at monthStart(2024, 13).
        return monthStart(local.year(), local.month() + 1);
      },
      [&](int i) { return monthStart(firstYear, firstMonth + i); });
}

std::vector<Bucket> yearBuckets(int count, int64_t firstYear) {
  return buildBuckets(
      count, [](Instant start) { return std::to_string(yearOf(start)); },
      [](Instant start) { return monthStart(yearOf(start) + 1, 1); },
      [&](int i) { return monthStart(firstYear + i, 1); });
}

std::vector<Bucket> emptyBuckets(RangeMode mode, const std::optional<CustomRange>& customRange,
                                 const HistoryRows& rows, Instant now) {
  const DateTime local = DateTime::localFromInstant(now);
  switch (mode) {
    // Day mode shows the seven days from this Monday, days still to come included.
    case RangeMode::day: return dayBuckets(7, weekStart(now));
    case RangeMode::week: {
      const auto monday = localDateOf(weekStart(now));
      // Week mode shows four weeks. Bucket 0 starts 21 days before this Monday and bucket 3 is the
      // current week; each label puts the Monday and the Sunday six days later on separate lines.
      return buildBuckets(
          4,
          [](Instant start) {
            const auto date = localDateOf(start);
            return monthDay(date) + "\n−\n" + monthDay(localDateOf(localMidnight(date, 6)));
          },
          [](Instant start) { return localMidnight(localDateOf(start), 7); },
          [&](int i) { return localMidnight(monday, -21 + 7 * i); });
    }
    case RangeMode::month:
      // Month mode shows January to December of the current year, labelled by month number.
      return monthBuckets(12, local.year(), 1, [](Instant start) {
        return monthName(static_cast<unsigned>(DateTime::localFromInstant(start).month()));
      });
    case RangeMode::year: {
      const int64_t first = earliestYear(rows, local.year());
      // Year mode runs from the year before the earliest data year through this year. With this
      // year 2024 and the oldest row in 2021, first is 2021 and the count is 2024 − 2021 + 2 = 5
      // buckets, 2020 to 2024.
      return yearBuckets(static_cast<int>(local.year() - first + 2), first - 1);
    }
    // All mode has no buckets, so computePeriodBuckets returns at once without counting.
    case RangeMode::all: return {};
    case RangeMode::custom: {
      if (!customRange) return {};
      const int count = customRange->bucketCount();
      const DateTime from = customRange->from.toLocal();
      switch (customRange->grain) {
        case CustomGrain::day: return dayBuckets(count, customRange->startInclusive());
        case CustomGrain::month: {
          const bool oneYear = from.year() == customRange->to.toLocal().year();
          // Labels are month names when both ends share a year; otherwise they are the two-digit
          // year and the month, so November 2024 shows as "24/11".
          return monthBuckets(count, from.year(), from.month(), [oneYear](Instant start) {
            const DateTime bucket = DateTime::localFromInstant(start);
            if (oneYear) return monthName(static_cast<unsigned>(bucket.month()));
            return std::to_string(bucket.year() % 100) + "/" + std::to_string(bucket.month());
          });
        }
        case CustomGrain::year: return yearBuckets(count, from.year());
      }
    }
  }
  // Reached only for enum values outside the listed cases.
  return {};
}

}  // namespace

std::span<const std::string> todosOfSession(const HistoryRows& rows, const PomodoroSession& session) {
  // Linked ids from the attribution rows take precedence. Only a session with no links falls back
  // to its own taskId, as a one-element span over the session's field, so the span must not
  // outlive the session.
  if (auto linked = rows.taskIdsBySession.find(session.id); linked != rows.taskIdsBySession.end())
    return linked->second;
  if (session.taskId) return {&*session.taskId, 1};
  return {};
}

std::vector<Bucket> computePeriodBuckets(RangeMode mode, const std::optional<CustomRange>& customRange,
                                         const HistoryRows& rows, Instant now) {
  std::vector<Bucket> buckets = emptyBuckets(mode, customRange, rows, now);
  // Modes without buckets skip both counting passes.
  if (buckets.empty()) return buckets;
  for (const auto& session : rows.workSessions)
    if (Bucket* bucket = bucketAt(buckets, session.startedAt)) ++bucket->pomodoros;
  for (const auto& task : rows.completedTasks)
    if (task.completedAt)
      if (Bucket* bucket = bucketAt(buckets, *task.completedAt)) ++bucket->todos;
  return buckets;
}

std::optional<int> lockedBucketIndex(const std::vector<Bucket>& buckets, std::optional<Instant> lockedStart) {
  if (!lockedStart) return std::nullopt;
  for (size_t i = 0; i < buckets.size(); ++i)
    if (buckets[i].start == *lockedStart) return static_cast<int>(i);
  return std::nullopt;
}

std::vector<double> dailyAverages(const std::vector<Bucket>& buckets, Instant now) {
  const auto today = localDateOf(now);
  const Instant todayStart = localMidnight(today);
  std::vector<double> averages;
  averages.reserve(buckets.size());
  for (const auto& bucket : buckets) {
    // A bucket starting after today's midnight has no elapsed days, so its average is 0. A bucket
    // starting at today's midnight still counts one day.
    if (bucket.start > todayStart) {
      averages.push_back(0);
      continue;
    }
    // Whole dates up to the bucket's end, or up to and including today for the current one.
    const int64_t endDays = std::min(daysBetween(today, localDateOf(bucket.end)), int64_t{1});
    // The floor of 1 keeps the division from ever being by zero.
    const int64_t days = std::max<int64_t>(daysBetween(localDateOf(bucket.start), today) + endDays, 1);
    averages.push_back(static_cast<double>(bucket.pomodoros) / static_cast<double>(days));
  }
  return averages;
}

}  // namespace kelvara
