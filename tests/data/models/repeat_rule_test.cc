/*
 * Tests RepeatRule, a type text ("daily", "weekly", "monthly", "yearly") with a list of day
 * numbers. Weekly days are weekday numbers with 1 as Monday and 7 as Sunday, and monthly days are
 * days of the month. nextAfter steps strictly forward from a date, firstOnOrAfter moves a date
 * onto its first allowed day, samePeriod compares calendar periods, and sameAs compares rules. An
 * unknown or differently cased type ends the series for nextAfter and leaves the date as it is for
 * firstOnOrAfter.
 */
#include "app/data/models/repeat_rule.h"

#include <gtest/gtest.h>

#include "tests/data/models/models_test_support.h"

namespace kelvara {
namespace {

using Days = std::vector<int64_t>;

// UTC midnight of the given day, the form every rule here works on.
DateTime day(int64_t y, int64_t m, int64_t d) { return DateTime::utc(y, m, d); }

TEST(RepeatRule, KeepsDistinctDaysInAscendingOrder) {
  // The constructor sorts the days and drops duplicates, but keeps values outside any valid range.
  EXPECT_EQ(RepeatRule("weekly", Days{5, 1, 3, 1}).days(), (Days{1, 3, 5}));
  EXPECT_EQ(RepeatRule("monthly").days(), Days{});
  EXPECT_EQ(RepeatRule("weekly", Days{0, -4, 9}).days(), (Days{-4, 0, 9}));  // kept as given
  EXPECT_EQ(RepeatRule("fortnightly").type(), "fortnightly");
}

struct StepCase {
  const char* what;
  const char* type;
  Days days;
  DateTime from;
  std::optional<DateTime> next;  // nextAfter(from)
};

TEST(RepeatRule, NextAfter) {
  // A monthly day 31 clamps to a short month's last day but is remembered, so from 28 February the
  // next step is 31 March. A monthly rule without days steps one month from the date's own day and
  // clamps, and that clamp sticks: from 28 February the next is 28 March. Yearly from 29 February
  // 2024 rolls over to 1 March 2025 and then stays on 1 March. Weekday checks: 3 January 2025 is a
  // Friday and 6 January a Monday.
  const StepCase cases[] = {
      {"daily adds a day", "daily", {}, day(2025, 2, 28), day(2025, 3, 1)},
      {"daily ignores days", "daily", {3}, day(2025, 12, 31), day(2026, 1, 1)},
      {"weekly without days adds seven days", "weekly", {}, day(2025, 1, 3), day(2025, 1, 10)},
      {"weekly from Friday wraps to Monday", "weekly", {1, 3, 5}, day(2025, 1, 3), day(2025, 1, 6)},
      {"weekly from Monday to Wednesday", "weekly", {1, 3, 5}, day(2025, 1, 6), day(2025, 1, 8)},
      {"weekly on one weekday", "weekly", {3}, day(2025, 1, 8), day(2025, 1, 15)},
      {"weekly on Sunday only", "weekly", {7}, day(2025, 1, 5), day(2025, 1, 12)},
      {"monthly day 31 comes back in long months", "monthly", {31}, day(2025, 2, 28),
       day(2025, 3, 31)},
      {"monthly day 31 in April is the 30th", "monthly", {31}, day(2025, 3, 31), day(2025, 4, 30)},
      {"monthly several days", "monthly", {1, 15}, day(2025, 1, 15), day(2025, 2, 1)},
      {"monthly without days clamps", "monthly", {}, day(2025, 1, 31), day(2025, 2, 28)},
      {"the clamp sticks", "monthly", {}, day(2025, 2, 28), day(2025, 3, 28)},
      {"December goes to January", "monthly", {}, day(2024, 12, 31), day(2025, 1, 31)},
      {"into a leap February", "monthly", {}, day(2024, 1, 31), day(2024, 2, 29)},
      {"yearly from 29 February moves to 1 March", "yearly", {}, day(2024, 2, 29), day(2025, 3, 1)},
      {"yearly stays on 1 March", "yearly", {}, day(2025, 3, 1), day(2026, 3, 1)},
      {"yearly ignores days", "yearly", {2}, day(2025, 6, 10), day(2026, 6, 10)},
      {"an unknown type ends the series", "none", {}, day(2025, 1, 1), std::nullopt},
      {"type texts are exact", "Weekly", {1}, day(2025, 1, 1), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto next = RepeatRule(c.type, c.days).nextAfter(c.from);
    EXPECT_EQ(next, c.next);
  }
}

TEST(RepeatRule, FirstOnOrAfter) {
  // firstOnOrAfter returns the date itself when that day is allowed, when the rule has no days, or
  // when the type is not weekly or monthly. Monthly days past the month's end fold onto its last
  // day, so 29, 30 and 31 all land on 28 February 2025.
  const StepCase cases[] = {
      {"weekly from Saturday", "weekly", {1, 3, 5}, day(2025, 1, 4), day(2025, 1, 6)},
      {"weekly on an allowed day", "weekly", {1, 3, 5}, day(2025, 1, 8), day(2025, 1, 8)},
      {"weekly without days", "weekly", {}, day(2025, 1, 4), day(2025, 1, 4)},
      {"monthly 31 in February", "monthly", {31}, day(2025, 2, 10), day(2025, 2, 28)},
      {"monthly 15 after the 15th", "monthly", {15}, day(2025, 1, 20), day(2025, 2, 15)},
      {"monthly 15 on the 15th", "monthly", {15}, day(2025, 1, 15), day(2025, 1, 15)},
      {"monthly past the last day of December", "monthly", {10}, day(2025, 12, 11), day(2026, 1, 10)},
      {"29, 30 and 31 are one day in February 2025", "monthly", {29, 30, 31}, day(2025, 2, 1),
       day(2025, 2, 28)},
      {"and the 29th in February 2024", "monthly", {29, 30, 31}, day(2024, 2, 1), day(2024, 2, 29)},
      {"monthly without days", "monthly", {}, day(2025, 2, 10), day(2025, 2, 10)},
      {"daily ignores days", "daily", {1, 2}, day(2025, 1, 4), day(2025, 1, 4)},
      {"yearly ignores days", "yearly", {1, 2}, day(2025, 1, 4), day(2025, 1, 4)},
      {"an unknown type returns the date", "none", {1}, day(2025, 1, 4), day(2025, 1, 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RepeatRule(c.type, c.days).firstOnOrAfter(c.from), c.next);
  }
  // The folded February days still run on through the longer months.
  const RepeatRule lateMonth("monthly", Days{29, 30, 31});
  // After the folded day, 28 February, the rule goes on to 29 March rather than another February
  // day.
  EXPECT_EQ(lateMonth.nextAfter(day(2025, 2, 28)), day(2025, 3, 29));
  EXPECT_EQ(lateMonth.nextAfter(day(2025, 3, 30)), day(2025, 3, 31));
}

TEST(RepeatRule, SamePeriod) {
  struct Case {
    const char* what;
    const char* type;
    DateTime a, b;
    bool same;
  };
  // Weeks run Monday to Sunday, so Sunday 5 January 2025 shares a week with Monday 30 December
  // 2024. Monthly compares year and month, and yearly compares year. Daily treats a UTC midnight
  // and the same instant in local form as different. Each case is checked in both orders, so
  // samePeriod must be symmetric.
  const Case cases[] = {
      {"Sunday and the Monday before are one week", "weekly", day(2025, 1, 5), day(2024, 12, 30), true},
      {"the next Monday starts a new week", "weekly", day(2025, 1, 6), day(2025, 1, 5), false},
      {"31 January and 1 February differ", "monthly", day(2025, 1, 31), day(2025, 2, 1), false},
      {"one month", "monthly", day(2025, 2, 1), day(2025, 2, 28), true},
      {"the same month a year apart", "monthly", day(2024, 2, 1), day(2025, 2, 1), false},
      {"one year", "yearly", day(2025, 1, 1), day(2025, 12, 31), true},
      {"years differ", "yearly", day(2024, 12, 31), day(2025, 1, 1), false},
      {"daily: the same date", "daily", day(2025, 1, 1), day(2025, 1, 1), true},
      {"daily: the next date", "daily", day(2025, 1, 1), day(2025, 1, 2), false},
      {"daily: the same moment in another zone", "daily", day(2025, 1, 1), day(2025, 1, 1).toLocal(),
       false},
      {"unknown type compares dates", "none", day(2025, 1, 1), day(2025, 1, 1), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RepeatRule rule(c.type);
    EXPECT_EQ(rule.samePeriod(c.a, c.b), c.same);
    EXPECT_EQ(rule.samePeriod(c.b, c.a), c.same);
  }
}

TEST(RepeatRule, SameAsComparesTypeAndSetOfDays) {
  // sameAs compares the type and the set of days, ignoring order and repeats; a nullopt list
  // equals no days.
  const RepeatRule rule("weekly", Days{1, 3});
  EXPECT_TRUE(rule.sameAs(RepeatRule("weekly", Days{3, 1})));
  EXPECT_TRUE(rule.sameAs(RepeatRule("weekly", Days{3, 1, 3})));
  EXPECT_FALSE(rule.sameAs(RepeatRule("weekly", Days{1, 3, 5})));
  EXPECT_FALSE(rule.sameAs(RepeatRule("weekly", Days{1})));
  EXPECT_FALSE(rule.sameAs(RepeatRule("monthly", Days{1, 3})));
  EXPECT_TRUE(RepeatRule("daily").sameAs(RepeatRule("daily", std::nullopt)));
}

// Days come from other devices too; whatever they hold, every step moves forward.
TEST(RepeatRule, StepsAlwaysMoveForwardWhateverTheDays) {
  // Each type and day list is checked on every date from 25 December 2024 up to 10 March 2025,
  // crossing a year end and February. firstOnOrAfter must never go back, and nextAfter must always
  // return a strictly later date.
  const Days dayLists[] = {{}, {0}, {-10}, {-3, 2}, {9}, {40}, {0, 31}, {-1, 0}, {1, 7}};
  for (const char* type : {"daily", "weekly", "monthly", "yearly"}) {
    for (const auto& days : dayLists) {
      const RepeatRule rule(type, days);
      SCOPED_TRACE(std::string(type) + " " + ::testing::PrintToString(days));
      for (DateTime date = day(2024, 12, 25); date.isBefore(day(2025, 3, 10)); date = date.plusDays(1)) {
        EXPECT_FALSE(rule.firstOnOrAfter(date).isBefore(date)) << date.toString();
        const auto next = rule.nextAfter(date);
        ASSERT_TRUE(next);
        EXPECT_TRUE(next->isAfter(date)) << date.toString();
      }
    }
  }
  // Days below 1 name no day: such a rule steps as one without days.
  EXPECT_EQ(RepeatRule("weekly", Days{-10}).nextAfter(day(2025, 1, 8)), day(2025, 1, 15));
  // Days below 1 are dropped while valid ones stay, so {-3, 2} from Wednesday 8 January gives
  // Tuesday 14 January.
  EXPECT_EQ(RepeatRule("weekly", Days{-3, 2}).nextAfter(day(2025, 1, 8)), day(2025, 1, 14));
  EXPECT_EQ(RepeatRule("monthly", Days{-5}).nextAfter(day(2025, 1, 31)), day(2025, 2, 28));
  // {0, 20} keeps only 20, so 20 January steps to 20 February.
  EXPECT_EQ(RepeatRule("monthly", Days{0, 20}).nextAfter(day(2025, 1, 20)), day(2025, 2, 20));
}

TEST(RepeatRule, HugeStoredDaysRaiseInsteadOfOverflowing) {
  // A weekly day at the int64 maximum raises std::range_error, while a monthly one just clamps to
  // the month's last day: 31 January gives 28 February.
  const RepeatRule weekly("weekly", Days{std::numeric_limits<int64_t>::max()});
  EXPECT_THROW(weekly.nextAfter(day(2025, 1, 1)), std::range_error);
  const RepeatRule monthly("monthly", Days{std::numeric_limits<int64_t>::max()});
  EXPECT_EQ(monthly.nextAfter(day(2025, 1, 31)), day(2025, 2, 28));
}

}  // namespace
}  // namespace kelvara
