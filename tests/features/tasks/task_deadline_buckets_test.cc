/*
 * Checks splitByDeadline, which sorts task rows against a given now into a current list, a future
 * list and a set of overdue ids. `due` builds rows whose date is a year-month-day text and whose
 * time is minutes after midnight, or absent for a whole-day deadline. `idsOf` reduces results to
 * ids. The cases fix the order in the current list, the length of today on days when the clock
 * shifts, and how dates that fail to parse are handled.
 */
#include "app/features/tasks/task_deadline_buckets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fake_time.h"

namespace kelvara {
namespace {

using std::chrono::hours;
using testing::localInstant;
using Ids = std::vector<std::string>;

// The title copies the id, and only the id, date and time take part in the split; 1439 minutes,
// for example, is 23:59.
TaskRow due(std::string id, std::optional<std::string> date, std::optional<int64_t> time = std::nullopt) {
  TaskRow row;
  row.id = std::move(id);
  row.title = row.id;
  row.dueDate = std::move(date);
  row.dueTime = time;
  return row;
}

Ids idsOf(const std::vector<TaskRow>& rows) {
  Ids ids;
  for (const auto& row : rows) ids.push_back(row.id);
  return ids;
}

TEST(SplitByDeadline, AnEmptyListGivesEmptyBuckets) {
  const auto buckets = splitByDeadline({}, DateTime::local(2025, 3, 5, 15, 0));
  EXPECT_TRUE(buckets.current.empty());
  EXPECT_TRUE(buckets.future.empty());
  EXPECT_TRUE(buckets.overdueIds.empty());
}

TEST(SplitByDeadline, CurrentHoldsOverdueThenTodayThenUndatedInInputOrder) {
  // Now is 5 March 2025, 15:00. Rows due before today's start are overdue. Rows due today (all
  // day, at midnight, at 08:00) are current and not overdue even when their time has passed. 00:00
  // on 6 March is past today and so is future, as are tomorrow and next year. Undated rows close
  // the current list.
  const std::vector<TaskRow> todos = {
      due("undated-1", std::nullopt),          due("tomorrow", "2025-03-06"),
      due("today-all-day", "2025-03-05"),      due("yesterday-all-day", "2025-03-04"),
      due("today-midnight", "2025-03-05", 0),  due("yesterday-23:59", "2025-03-04", 1439),
      due("earlier-today", "2025-03-05", 480),  // passed, but today: not overdue
      due("end-of-today", "2025-03-06", 0),    due("undated-2", std::nullopt),
      due("long-ago", "2024-12-31", 600),      due("next-year", "2026-01-01"),
  };
  const auto buckets = splitByDeadline(todos, DateTime::local(2025, 3, 5, 15, 0));
  // Each group keeps the input order, so long-ago comes last among the overdue rows even though
  // its date is the earliest.
  EXPECT_EQ(idsOf(buckets.current), (Ids{"yesterday-all-day", "yesterday-23:59", "long-ago", "today-all-day",
                                         "today-midnight", "earlier-today", "undated-1", "undated-2"}));
  EXPECT_EQ(idsOf(buckets.future), (Ids{"tomorrow", "end-of-today", "next-year"}));
  EXPECT_EQ(buckets.overdueIds, (std::set<std::string>{"yesterday-all-day", "yesterday-23:59", "long-ago"}));
}

TEST(SplitByDeadline, TodayIsAFixed86400SecondsAlsoWhenTheClockMoves) {
  // Days on which the clock moves in Berlin or New York; elsewhere they are plain days.
  struct Day {
    int month, day;
  };
  for (const Day d : {Day{3, 30}, Day{10, 26}, Day{3, 9}, Day{11, 2}}) {
    SCOPED_TRACE(std::to_string(d.month) + "/" + std::to_string(d.day));
    // length is the local length of that day; it differs from 24 hours only in a time zone where
    // the clock moves on that date.
    const auto length = localInstant(2025, d.month, d.day + 1) - localInstant(2025, d.month, d.day);
    // UTC gives the next calendar date without depending on the local zone; day + 1 stays inside
    // the month for all four dates.
    const DateTime tomorrow = DateTime::utc(2025, d.month, d.day + 1);
    const std::string today = "2025-" + std::string(d.month < 10 ? "0" : "") + std::to_string(d.month) + "-" +
                              std::string(d.day < 10 ? "0" : "") + std::to_string(d.day);
    const std::string next = "2025-" + std::string(tomorrow.month() < 10 ? "0" : "") +
                             std::to_string(tomorrow.month()) + "-" + std::string(tomorrow.day() < 10 ? "0" : "") +
                             std::to_string(tomorrow.day());
    // Now is noon, and today's window runs 86400 seconds from local midnight. On a 23-hour day it
    // ends at 01:00 the next day and takes in next-00:30. On a 25-hour day it ends at 23:00, which
    // leaves today-23:30 in the future.
    const auto buckets = splitByDeadline({due("next-00:30", next, 30), due("today-23:30", today, 1410)},
                                         DateTime::local(2025, d.month, d.day, 12, 0));
    // A 23-hour day's window reaches into the next calendar day; a 25-hour day's ends an
    // hour before midnight.
    const Ids expectedCurrent = length < hours(24)   ? Ids{"next-00:30", "today-23:30"}
                                : length > hours(24) ? Ids{}
                                                     : Ids{"today-23:30"};
    EXPECT_EQ(idsOf(buckets.current), expectedCurrent);
    // Whatever the day's length, no row is dropped: the two lists together still hold both.
    EXPECT_EQ(buckets.current.size() + buckets.future.size(), 2u);
  }
}

TEST(SplitByDeadline, AnUnreadableDueDateCountsAsUndated) {
  const auto buckets =
      splitByDeadline({due("broken", "2025-xx-01"), due("short", "2025-03"), due("fine", "2025-03-04")},
                      DateTime::local(2025, 3, 5, 9, 0));
  // broken and short fail to parse and join the undated rows at the end, in input order. fine, 4
  // March, is before today, so it is overdue and comes first.
  EXPECT_EQ(idsOf(buckets.current), (Ids{"fine", "broken", "short"}));
  EXPECT_EQ(buckets.overdueIds, std::set<std::string>{"fine"});
}

}  // namespace
}  // namespace kelvara
