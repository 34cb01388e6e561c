#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/features/history/core/history_buckets.h"
#include "app/features/history/core/history_periods.h"
#include "tests/features/history/history_test_rows.h"

namespace kelvara {
namespace {

using testing::addTodo;
using testing::completedTodo;
using testing::localInstant;
using testing::ScopedTimeZone;
using testing::workSession;

// One second as Micros, used to step back from the next midnight to today's last second.
constexpr Micros kSecond = std::chrono::seconds(1);

std::vector<std::string> labelsOf(const std::vector<Bucket>& buckets) {
  std::vector<std::string> labels;
  for (const auto& bucket : buckets) labels.push_back(bucket.label);
  return labels;
}
std::vector<int> pomodorosOf(const std::vector<Bucket>& buckets) {
  std::vector<int> counts;
  for (const auto& bucket : buckets) counts.push_back(bucket.pomodoros);
  return counts;
}

// The `to` day is included: a day range from 2/3 to 2/5 covers 2/5 up to 23:59:59. monthRange
// always uses the first of each month.
CustomRange dayRange(int y1, int m1, int d1, int y2, int m2, int d2) {
  return {CustomGrain::day, DateTime::local(y1, m1, d1), DateTime::local(y2, m2, d2)};
}
CustomRange monthRange(int y1, int m1, int y2, int m2) {
  return {CustomGrain::month, DateTime::local(y1, m1, 1), DateTime::local(y2, m2, 1)};
}

TEST(HistoryPeriodsTest, WeekStartsOnMondayMidnight) {
  struct Case {
    Instant t;
    Instant monday;
  };
  // The cases cover Monday at midnight mapping to itself, Sunday's last second mapping to the
  // Monday before, and weeks that cross a month and a year boundary.
  const std::vector<Case> cases = {
      {localInstant(2026, 3, 9, 0, 0, 0), localInstant(2026, 3, 9)},     // Monday itself
      {localInstant(2026, 3, 11, 14, 30), localInstant(2026, 3, 9)},     // Wednesday
      {localInstant(2026, 3, 15, 23, 59, 59), localInstant(2026, 3, 9)}, // Sunday's last second
      {localInstant(2026, 3, 1, 8), localInstant(2026, 2, 23)},          // across a month
      {localInstant(2026, 1, 1, 8), localInstant(2025, 12, 29)},         // across a year
  };
  // The streamed local time names the failing case.
  for (const auto& c : cases) EXPECT_EQ(weekStart(c.t), c.monday) << DateTime::localFromInstant(c.t).toString();
}

TEST(HistoryPeriodsTest, QueryAndCurrentRangesPerMode) {
  const Instant now = localInstant(2026, 3, 11, 14, 30);  // a Wednesday
  const Instant end = localInstant(2026, 3, 11, 23, 59, 59);
  struct Case {
    RangeMode mode;
    InstantRange query;
    InstantRange current;
  };
  // Day mode queries from this week's Monday 3/9, and week mode from 2/16, three weeks earlier,
  // giving four weeks. Month mode starts at 1/1 with March as current, and year and all reach back
  // to 2000-01-01. Every query ends at today's last second, not at the period's end. Custom mode
  // without a range queries only 3/12 00:00.
  const std::vector<Case> cases = {
      {RangeMode::day, {localInstant(2026, 3, 9), end}, {localInstant(2026, 3, 11), end}},
      {RangeMode::week, {localInstant(2026, 2, 16), end}, {localInstant(2026, 3, 9), end}},
      {RangeMode::month, {localInstant(2026, 1, 1), end}, {localInstant(2026, 3, 1), end}},
      {RangeMode::year, {localInstant(2000, 1, 1), end}, {localInstant(2026, 1, 1), end}},
      {RangeMode::all, {localInstant(2000, 1, 1), end}, {localInstant(2000, 1, 1), end}},
      {RangeMode::custom, {localInstant(2026, 3, 12), localInstant(2026, 3, 12)}, {end, end}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(queryRange(c.mode, std::nullopt, now), c.query) << static_cast<int>(c.mode);
    EXPECT_EQ(currentPeriodRange(c.mode, std::nullopt, nullptr, now), c.current) << static_cast<int>(c.mode);
  }
  // The day mode's query stops at the week's end once today is its Sunday.
  EXPECT_EQ(queryRange(RangeMode::day, std::nullopt, localInstant(2026, 3, 15, 10)).end,
            localInstant(2026, 3, 15, 23, 59, 59));

  const auto range = dayRange(2026, 2, 3, 2026, 2, 5);
  const InstantRange days{localInstant(2026, 2, 3), localInstant(2026, 2, 5, 23, 59, 59)};
  // A custom range uses the same span for its query and for its current period.
  EXPECT_EQ(queryRange(RangeMode::custom, range, now), days);
  EXPECT_EQ(currentPeriodRange(RangeMode::custom, range, nullptr, now), days);

  // A locked bucket is the period whatever the mode.
  const Bucket locked{"x", localInstant(2025, 1, 1), localInstant(2026, 1, 1), 0, 0};
  for (RangeMode mode : kRangeModes)
    EXPECT_EQ(currentPeriodRange(mode, range, &locked, now),
              (InstantRange{localInstant(2025, 1, 1), localInstant(2025, 12, 31, 23, 59, 59)}));
}

TEST(HistoryPeriodsTest, CustomRangesCountTheirBucketsAndStrides) {
  struct Case {
    CustomRange range;
    int count;
    std::optional<int> stride;
  };
  // Day ranges count both ends: 2/1 to 3/12 is 28 + 12 = 40 days with stride 8, and 12 days give
  // stride 3. Five days or one day give no stride. Year grain counts calendar years whatever the
  // day, so 2020 to 2026 is 7.
  const std::vector<Case> cases = {
      {dayRange(2026, 3, 1, 2026, 3, 12), 12, 3},
      {dayRange(2026, 3, 1, 2026, 3, 5), 5, std::nullopt},
      {dayRange(2026, 3, 1, 2026, 3, 6), 6, 2},
      {dayRange(2026, 2, 1, 2026, 3, 12), 40, 8},
      {dayRange(2026, 3, 4, 2026, 3, 4), 1, std::nullopt},
      {dayRange(2026, 3, 5, 2026, 3, 4), 0, std::nullopt},  // `to` before `from`
      {monthRange(2025, 11, 2026, 2), 4, std::nullopt},
      {monthRange(2026, 5, 2026, 3), 0, std::nullopt},
      {{CustomGrain::year, DateTime::local(2020, 7, 9), DateTime::local(2026, 2, 2)}, 7, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.range.bucketCount(), c.count) << c.range.from.toString();
    EXPECT_EQ(xLabelStrideForCustom(RangeMode::custom, c.range), c.stride) << c.range.from.toString();
    // With empty rows there is still one bucket per counted period, and none for a reversed range.
    EXPECT_EQ(computePeriodBuckets(RangeMode::custom, c.range, {}, localInstant(2026, 3, 20)).size(),
              static_cast<size_t>(c.count));
  }
  // Strides apply only in custom mode, so week mode gets none even for the same range.
  EXPECT_EQ(xLabelStrideForCustom(RangeMode::week, dayRange(2026, 3, 1, 2026, 3, 12)), std::nullopt);
  // A reversed range reads an empty query.
  const auto reversed = queryRange(RangeMode::custom, dayRange(2026, 3, 5, 2026, 3, 4), localInstant(2026, 3, 20));
  // A reversed range gives a query whose start lies after its end, so no instant can fall inside
  // it.
  EXPECT_GT(reversed.start, reversed.end);
}

TEST(HistoryPeriodsTest, BucketLabelsPerMode) {
  const Instant now = localInstant(2026, 3, 11, 14, 30);
  using Labels = std::vector<std::string>;
  // Day mode shows the whole week, Monday to Sunday, including days after today.
  EXPECT_EQ(labelsOf(computePeriodBuckets(RangeMode::day, std::nullopt, {}, now)),
            (Labels{"3/9", "3/10", "3/11", "3/12", "3/13", "3/14", "3/15"}));
  // Week mode labels each week by its Monday and Sunday around a separator line, ending with the
  // current week.
  EXPECT_EQ(labelsOf(computePeriodBuckets(RangeMode::week, std::nullopt, {}, now)),
            (Labels{"2/16\n−\n2/22", "2/23\n−\n3/1", "3/2\n−\n3/8", "3/9\n−\n3/15"}));
  EXPECT_EQ(labelsOf(computePeriodBuckets(RangeMode::month, std::nullopt, {}, now)),
            (Labels{"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"}));
  // Neither all mode nor custom mode without a range produces any buckets.
  EXPECT_EQ(labelsOf(computePeriodBuckets(RangeMode::all, std::nullopt, {}, now)), Labels{});
  EXPECT_EQ(labelsOf(computePeriodBuckets(RangeMode::custom, std::nullopt, {}, now)), Labels{});
  // Month buckets crossing a year carry a two-digit year. Within one year they use the plain month
  // label.
  EXPECT_EQ(labelsOf(computePeriodBuckets(RangeMode::custom, monthRange(2025, 11, 2026, 2), {}, now)),
            (Labels{"25/11", "25/12", "26/1", "26/2"}));
  EXPECT_EQ(labelsOf(computePeriodBuckets(RangeMode::custom, monthRange(2026, 3, 2026, 5), {}, now)),
            (Labels{"3月", "4月", "5月"}));
  // 2005 is printed as "5", with no leading zero.
  EXPECT_EQ(labelsOf(computePeriodBuckets(RangeMode::custom, monthRange(2005, 3, 2006, 1), {}, now)).front(), "5/3");
  EXPECT_EQ(labelsOf(computePeriodBuckets(RangeMode::custom, dayRange(2026, 2, 27, 2026, 3, 2), {}, now)),
            (Labels{"2/27", "2/28", "3/1", "3/2"}));
  EXPECT_EQ(labelsOf(computePeriodBuckets(
                RangeMode::custom, CustomRange{CustomGrain::year, DateTime::local(2024, 5, 5), DateTime::local(2026, 1, 1)},
                {}, now)),
            (Labels{"2024", "2025", "2026"}));
}

// Buckets include their start and exclude their end. The weeks are 2/23, 3/2, 3/9 and 3/16. "a"
// falls in the week of 3/9, "b" in the week of 3/16 and "c" in the week of 2/23, while "d" falls
// before the first week and is dropped.
TEST(HistoryPeriodsTest, CountsAreHalfOpenAtBucketBoundaries) {
  const Instant now = localInstant(2026, 3, 18, 12);  // Wednesday of the week of 3/16
  HistoryRows rows;
  rows.workSessions = {workSession("a", localInstant(2026, 3, 15, 23, 59, 59)),
                       workSession("b", localInstant(2026, 3, 16, 0, 0, 0)),
                       workSession("c", localInstant(2026, 2, 23, 0, 0, 0)),
                       workSession("d", localInstant(2026, 2, 22, 23, 59, 59))};  // before the first week
  rows.completedTasks = {completedTodo("t1", localInstant(2026, 3, 16, 0, 0, 0)),
                         completedTodo("t2", localInstant(2026, 3, 15, 8))};
  TaskRow noCompletion = completedTodo("t3", localInstant(2026, 3, 15, 8));
  noCompletion.completedAt.reset();
  rows.completedTasks.push_back(noCompletion);

  const auto weeks = computePeriodBuckets(RangeMode::week, std::nullopt, rows, now);
  EXPECT_EQ(pomodorosOf(weeks), (std::vector<int>{1, 0, 1, 1}));
  ASSERT_EQ(weeks.size(), 4u);
  // t2 (3/15) lands in the week of 3/9 and t1 (3/16 00:00) in the week of 3/16.
  EXPECT_EQ(weeks[2].todos, 1);
  EXPECT_EQ(weeks[3].todos, 1);
  EXPECT_EQ(weeks[3].start, localInstant(2026, 3, 16));
  // The last bucket ends at the next Monday's midnight, even though the query stops at today.
  EXPECT_EQ(weeks[3].end, localInstant(2026, 3, 23));

  // The day mode queries this week only: Monday 00:00 in, the Sunday before out.
  const auto query = queryRange(RangeMode::day, std::nullopt, now);
  EXPECT_TRUE(query.contains(localInstant(2026, 3, 16, 0, 0, 0)));
  EXPECT_FALSE(query.contains(localInstant(2026, 3, 15, 23, 59, 59)));
  // Of the sessions, only "b" falls in the days 3/16 to 3/22, and it is on Monday.
  EXPECT_EQ(pomodorosOf(computePeriodBuckets(RangeMode::day, std::nullopt, rows, now)),
            (std::vector<int>{1, 0, 0, 0, 0, 0, 0}));
}

TEST(HistoryPeriodsTest, MonthsAheadAreEmptyAndYearsStartTheYearBeforeTheFirstData) {
  const Instant now = localInstant(2026, 3, 11, 14, 30);
  HistoryRows rows;
  rows.workSessions = {workSession("a", localInstant(2026, 3, 1)), workSession("b", localInstant(2026, 1, 31, 23))};
  const auto months = computePeriodBuckets(RangeMode::month, std::nullopt, rows, now);
  // "a" (3/1) is counted in March and "b" (1/31 23:00) in January. The months after March still
  // have buckets, but they are empty.
  EXPECT_EQ(pomodorosOf(months), (std::vector<int>{1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(months.back().end, localInstant(2027, 1, 1));

  using Labels = std::vector<std::string>;
  // The years begin one year before the earliest data, here 2026 for both sessions. With no rows
  // at all they begin one year before now.
  EXPECT_EQ(labelsOf(computePeriodBuckets(RangeMode::year, std::nullopt, rows, now)), (Labels{"2025", "2026"}));
  EXPECT_EQ(labelsOf(computePeriodBuckets(RangeMode::year, std::nullopt, {}, now)), (Labels{"2025", "2026"}));
  rows.completedTasks = {completedTodo("old", localInstant(2023, 6, 1))};
  const auto years = computePeriodBuckets(RangeMode::year, std::nullopt, rows, now);
  EXPECT_EQ(labelsOf(years), (Labels{"2022", "2023", "2024", "2025", "2026"}));
  EXPECT_EQ(years[1].todos, 1);
  EXPECT_EQ(years[4].pomodoros, 2);
}

TEST(HistoryPeriodsTest, LockedBucketIsFoundByItsStart) {
  const auto buckets = computePeriodBuckets(RangeMode::day, std::nullopt, {}, localInstant(2026, 3, 11, 9));
  EXPECT_EQ(lockedBucketIndex(buckets, std::nullopt), std::nullopt);
  // Only an exact bucket start matches: 3/12 00:00 is the fourth day bucket, and 01:00 on the same
  // day matches nothing.
  EXPECT_EQ(lockedBucketIndex(buckets, localInstant(2026, 3, 12)), 3);
  EXPECT_EQ(lockedBucketIndex(buckets, localInstant(2026, 3, 12, 1)), std::nullopt);
}

TEST(HistoryPeriodsTest, DailyAverages) {
  const Instant wednesday = localInstant(2026, 3, 18, 12);
  HistoryRows rows;
  // 14 in the finished week of 3/9, 6 in the current one.
  for (int i = 0; i < 14; ++i) rows.workSessions.push_back(workSession("w" + std::to_string(i), localInstant(2026, 3, 10, 9)));
  for (int i = 0; i < 6; ++i) rows.workSessions.push_back(workSession("c" + std::to_string(i), localInstant(2026, 3, 17, 9)));
  const auto weeks = computePeriodBuckets(RangeMode::week, std::nullopt, rows, wednesday);
  // The finished week of 3/9 divides 14 by 7. The current week divides its 6 by the three days
  // Monday to Wednesday, giving 2.
  EXPECT_EQ(dailyAverages(weeks, wednesday), (std::vector<double>{0, 0, 2, 2}));

  const auto days = computePeriodBuckets(RangeMode::day, std::nullopt, rows, wednesday);
  // In day mode each bucket is a single day, so Tuesday shows 6 and the remaining days show 0.
  EXPECT_EQ(dailyAverages(days, wednesday), (std::vector<double>{0, 6, 0, 0, 0, 0, 0}));
}

// Days and weeks are calendar days, so a day on which the clocks change stays whole.
TEST(HistoryPeriodsTest, ClockChangeDaysStayWholeInBerlin) {
  ScopedTimeZone berlin("Europe/Berlin");  // summer time from Sunday 2026-03-29, back on 2026-10-25
  const Instant april1 = localInstant(2026, 4, 1, 12);
  // On Wednesday 4/1 the current week starts 3/30, and the query starts three weeks earlier.
  EXPECT_EQ(queryRange(RangeMode::week, std::nullopt, april1).start, localInstant(2026, 3, 9));
  HistoryRows rows;
  rows.workSessions = {workSession("late", localInstant(2026, 3, 15, 23, 30))};
  const auto weeks = computePeriodBuckets(RangeMode::week, std::nullopt, rows, april1);
  EXPECT_EQ(labelsOf(weeks), (std::vector<std::string>{"3/9\n−\n3/15", "3/16\n−\n3/22", "3/23\n−\n3/29",
                                                         "3/30\n−\n4/5"}));
  EXPECT_EQ(pomodorosOf(weeks), (std::vector<int>{1, 0, 0, 0}));
  // The week of the change has 7 days of 167 hours: 14 pomodoros are 2 a day.
  for (int i = 0; i < 14; ++i) rows.workSessions.push_back(workSession("s" + std::to_string(i), localInstant(2026, 3, 29, 9)));
  // Week 3 (3/23 to 3/29) holds the 14 sessions of 3/29.
  EXPECT_EQ(dailyAverages(computePeriodBuckets(RangeMode::week, std::nullopt, rows, april1), april1)[2], 2);

  const auto range = dayRange(2026, 3, 24, 2026, 3, 30);
  EXPECT_EQ(range.bucketCount(), 7);
  const auto custom = computePeriodBuckets(RangeMode::custom, range, {}, april1);
  ASSERT_EQ(custom.size(), 7u);
  EXPECT_EQ(custom.back().label, "3/30");
  // The change week of 3/24 to 3/30 still makes 7 buckets, the last ending at midnight on 3/31.
  EXPECT_EQ(custom.back().end, localInstant(2026, 3, 31));

  // Sunday 2026-10-25 has 25 hours; its last hour is loaded and counted.
  const Instant lateSunday = localInstant(2026, 10, 25, 23, 30);
  // The day query ends at 23:59:59 on 10/25, which is after the 25 hours of that day.
  EXPECT_EQ(queryRange(RangeMode::day, std::nullopt, lateSunday).end, localInstant(2026, 10, 25, 23, 59, 59));
  HistoryRows autumn;
  autumn.workSessions = {workSession("last", lateSunday)};
  EXPECT_EQ(pomodorosOf(computePeriodBuckets(RangeMode::day, std::nullopt, autumn, lateSunday)).back(), 1);

  // March (30 days 23 hours) is divided by its 31 days.
  const Instant may = localInstant(2026, 5, 10, 12);
  HistoryRows march;
  for (int i = 0; i < 62; ++i) march.workSessions.push_back(workSession("m" + std::to_string(i), localInstant(2026, 3, 20)));
  // 62 sessions divided by 31 days give 2 for March, at index 2.
  EXPECT_EQ(dailyAverages(computePeriodBuckets(RangeMode::month, std::nullopt, march, may), may)[2], 2);
}

TEST(HistoryPeriodsTest, ClockChangeDaysStayWholeInNewYork) {
  ScopedTimeZone newYork("America/New_York");  // 2026-03-08 has 23 hours, 2026-11-01 has 25
  const Instant march8 = localInstant(2026, 3, 8, 23, 30);  // a Sunday
  // Sunday 3/8 belongs to the week starting Monday 3/2, even though that day is short.
  EXPECT_EQ(weekStart(march8), localInstant(2026, 3, 2));
  HistoryRows rows;
  rows.workSessions = {workSession("late", march8)};
  const auto days = computePeriodBuckets(RangeMode::day, std::nullopt, rows, march8);
  EXPECT_EQ(days.back().label, "3/8");
  // The session at 23:30 on the short day is counted in its last day bucket.
  EXPECT_EQ(pomodorosOf(days).back(), 1);
  const auto weeks = computePeriodBuckets(RangeMode::week, std::nullopt, {}, localInstant(2026, 3, 11));
  EXPECT_EQ(weeks.back().label, "3/9\n−\n3/15");

  const Instant november1 = localInstant(2026, 11, 1, 23, 30);  // a Sunday of 25 hours
  EXPECT_EQ(queryRange(RangeMode::day, std::nullopt, november1).end, localInstant(2026, 11, 1, 23, 59, 59));
  const auto range = dayRange(2026, 10, 30, 2026, 11, 2);
  // The long day of 11/1 appears once in the labels, with no duplicate or skipped day around it.
  EXPECT_EQ(labelsOf(computePeriodBuckets(RangeMode::custom, range, {}, november1)),
            (std::vector<std::string>{"10/30", "10/31", "11/1", "11/2"}));
}

TEST(HistoryPeriodsTest, TodayKeepsTheHourRepeatedAtMidnight) {
  // These zones set their clocks back from 24:00 to 23:00: today ends at the second 23:59:59.
  struct Case {
    const char* zone;
    int y, m, d;
  };
  for (const Case& c : {Case{"America/Santiago", 2025, 4, 5}, Case{"Africa/Cairo", 2025, 10, 30},
                        Case{"Asia/Beirut", 2024, 10, 26}}) {
    // Tags each failure with the zone being checked.
    SCOPED_TRACE(c.zone);
    ScopedTimeZone zone(c.zone);
    const Instant midnight = localInstant(c.y, c.m, c.d);
    const Instant next = localInstant(c.y, c.m, c.d + 1);
    // Confirms the zone really has a 25-hour day here, since the checks that follow depend on it.
    ASSERT_EQ(next - midnight, std::chrono::hours(25));
    const Instant now = next - std::chrono::minutes(30);  // in the repeated hour
    EXPECT_EQ(todayEnd(now), next - kSecond);
    // A time inside the repeated hour and the day's midnight both give the same day end.
    EXPECT_EQ(todayEnd(midnight), next - kSecond);
    for (RangeMode mode : {RangeMode::day, RangeMode::week, RangeMode::month, RangeMode::year, RangeMode::all}) {
      EXPECT_EQ(queryRange(mode, std::nullopt, now).end, next - kSecond) << static_cast<int>(mode);
      EXPECT_EQ(currentPeriodRange(mode, std::nullopt, nullptr, now).end, next - kSecond) << static_cast<int>(mode);
    }
    EXPECT_EQ(currentPeriodRange(RangeMode::day, std::nullopt, nullptr, now), (InstantRange{midnight, next - kSecond}));
    // Custom mode without a range queries only the next midnight, as in the other zones.
    EXPECT_EQ(queryRange(RangeMode::custom, std::nullopt, now), (InstantRange{next, next}));
  }
}

TEST(HistoryPeriodsTest, WeekStartWhereTheClocksChangeOnAFriday) {
  ScopedTimeZone jerusalem("Asia/Jerusalem");  // summer time from Friday 2026-03-27
  // The clocks change on Friday 3/27, but Saturday 3/28 still maps to Monday 3/23.
  EXPECT_EQ(weekStart(localInstant(2026, 3, 28, 12)), localInstant(2026, 3, 23));
  const auto days = computePeriodBuckets(RangeMode::day, std::nullopt, {}, localInstant(2026, 3, 28, 12));
  EXPECT_EQ(labelsOf(days), (std::vector<std::string>{"3/23", "3/24", "3/25", "3/26", "3/27", "3/28", "3/29"}));
  // The last day bucket, Sunday 3/29, ends at midnight on 3/30.
  EXPECT_EQ(days.back().end, localInstant(2026, 3, 30));
}

}  // namespace
}  // namespace kelvara
