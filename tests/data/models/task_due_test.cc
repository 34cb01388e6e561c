/*
 * Tests deriving a task's deadline from its stored date text and optional minutes. dueDayOf parses
 * the date to a UTC midnight, dueLocalOf adds the minutes in local time, and isAllDayOf is true
 * only when there is a date but no time.
 */
#include "app/data/models/task_due.h"

#include <gtest/gtest.h>

#include "app/data/models/parse_errors.h"
#include "tests/data/models/models_test_support.h"

namespace kelvara {
namespace {

TEST(TaskDue, DeadlineOfTheStoredDateAndTime) {
  struct Case {
    const char* what;
    std::optional<std::string> dueDate;
    std::optional<int64_t> dueTime;
    std::optional<DateTime> dueDay;
    std::optional<DateTime> dueLocal;
    bool allDay;
  };
  // Minute 0 still counts as timed. 1440+15 minutes roll into the next day at 00:15, and the
  // parser's rollover applies, so "2025-02-30" means 2 March. Without a date, every result is
  // empty and the task is not all-day, even when a time is set.
  const Case cases[] = {
      {"timed", "2025-03-05", 570, DateTime::utc(2025, 3, 5), DateTime::local(2025, 3, 5, 9, 30), false},
      {"whole day", "2025-03-05", std::nullopt, DateTime::utc(2025, 3, 5), DateTime::local(2025, 3, 5), true},
      {"at midnight is still timed", "2025-03-05", 0, DateTime::utc(2025, 3, 5), DateTime::local(2025, 3, 5),
       false},
      {"a stored time past 24 h rolls over", "2025-03-05", 1440 + 15, DateTime::utc(2025, 3, 5),
       DateTime::local(2025, 3, 6, 0, 15), false},
      {"a rolled-over date", "2025-02-30", 60, DateTime::utc(2025, 3, 2), DateTime::local(2025, 3, 2, 1), false},
      {"no deadline", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
      {"a time without a date", std::nullopt, 570, std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dueDayOf(c.dueDate), c.dueDay);
    EXPECT_EQ(dueLocalOf(c.dueDate, c.dueTime), c.dueLocal);
    EXPECT_EQ(isAllDayOf(c.dueDate, c.dueTime), c.allDay);
  }
}

TEST(TaskDue, BadStoredDateRaisesButIsAllDayDoesNotReadIt) {
  // Errors from the date parser pass through unchanged. Huge minutes raise std::range_error, and
  // isAllDayOf checks only whether the values are present, so unparsable text with no time still
  // counts as all-day.
  EXPECT_THROW(dueDayOf("2025-03"), IndexError);
  EXPECT_THROW(dueLocalOf("2025-xx-05", 570), FormatError);
  EXPECT_THROW(dueLocalOf("2025-03-05", std::numeric_limits<int64_t>::max()), std::range_error);
  EXPECT_TRUE(isAllDayOf("garbage", std::nullopt));
}

}  // namespace
}  // namespace kelvara
