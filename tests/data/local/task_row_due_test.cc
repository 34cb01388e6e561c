/*
 * Checks how a task row turns its stored due date and optional due time into a local instant, a
 * UTC calendar day and the all-day flag, for timed, whole-day, undated and unparsable rows.
 */
#include <gtest/gtest.h>

#include "app/data/local/task_row.h"
#include "app/data/models/parse_errors.h"
#include "tests/support/fake_time.h"

namespace kelvara {
namespace {

TEST(TaskRowDue, DeadlineAsDayLocalInstantAndWholeDayFlag) {
  TaskRow timed;
  timed.dueDate = "2025-03-05";
  // Minutes after midnight: 9 * 60 + 30 = 570, which the next check expects as 09:30 local time.
  timed.dueTime = 570;
  EXPECT_EQ(timed.dueLocal()->instant(), testing::localInstant(2025, 3, 5, 9, 30));
  EXPECT_FALSE(timed.isAllDay());
  EXPECT_EQ(timed.dueDay()->instant(), testing::utcInstant(2025, 3, 5));

  TaskRow wholeDay;
  wholeDay.dueDate = "2025-03-05";
  EXPECT_EQ(wholeDay.dueLocal()->instant(), testing::localInstant(2025, 3, 5));
  EXPECT_TRUE(wholeDay.isAllDay());

  TaskRow undated;
  EXPECT_FALSE(undated.dueLocal());
  EXPECT_FALSE(undated.dueDay());
  EXPECT_FALSE(undated.isAllDay());

  TaskRow broken;
  broken.dueDate = "soon";
  EXPECT_THROW(broken.dueLocal(), FormatError);
  EXPECT_TRUE(broken.isAllDay());  // the flag never parses the date
}

}  // namespace
}  // namespace kelvara
