/*
 * Checks the rules behind the custom-range pickers. These are the years and months a year/month
 * picker offers relative to "now", how a picked month is clamped when its year changes, when a
 * from/to pair is valid, and what range confirm() produces. It also checks the day picker's bounds
 * and how a picked pair of instants becomes a day range. Everything is relative to kNow or to an
 * explicit current year and month, so no result depends on the real clock.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/features/history/core/custom_range_rules.h"
#include "tests/support/fake_time.h"

namespace kelvara {
namespace {

using testing::localInstant;

// Every offered bound and initial pick below is computed from this instant.
const Instant kNow = localInstant(2026, 3, 11, 14, 30);

TEST(CustomRangeRulesTest, OffersYearsFrom2000AndNoMonthAfterTheCurrentOne) {
  auto rules = YearMonthRangeRules::initialFor(CustomGrain::month, kNow);
  const auto years = rules.years();
  EXPECT_EQ(years.front(), 2000);
  EXPECT_EQ(years.back(), 2026);
  // 27 entries means both ends of the year list are included.
  EXPECT_EQ(years.size(), 27u);
  EXPECT_EQ(rules.monthsFor(2025).size(), 12u);
  // The current year stops at the current month (3); a past year offers all 12.
  EXPECT_EQ(rules.monthsFor(2026), (std::vector<int>{1, 2, 3}));
  // Initial months: January to this month.
  EXPECT_EQ(rules.fromYear(), 2026);
  EXPECT_EQ(rules.fromMonth(), 1);
  EXPECT_EQ(rules.toMonth(), 3);

  // Moving a row to the current year clamps a later month; an offered month is kept.
  rules.setFromYear(2024);
  rules.setFromMonth(11);
  rules.setFromYear(2026);
  // Month 11 is not offered in the current year, so it clamps to 3. Moving back to a past year
  // keeps 3, because that month is offered there.
  EXPECT_EQ(rules.fromMonth(), 3);
  rules.setFromYear(2025);
  EXPECT_EQ(rules.fromMonth(), 3);
}

TEST(CustomRangeRulesTest, ValidityAndTheConfirmedRange) {
  struct Case {
    CustomGrain grain;
    int fromY, fromM, toY, toM;
    bool valid;
  };
  const std::vector<Case> cases = {
      {CustomGrain::month, 2025, 11, 2026, 2, true},
      {CustomGrain::month, 2026, 2, 2026, 2, true},   // one month
      {CustomGrain::month, 2026, 3, 2026, 2, false},
      {CustomGrain::month, 2026, 1, 2025, 12, false},
      {CustomGrain::year, 2024, 12, 2024, 1, true},   // months play no part
      {CustomGrain::year, 2025, 1, 2024, 12, false},
  };
  for (const auto& c : cases) {
    // The arguments are the grain, the current year and month, then the from year/month and the to
    // year/month.
    YearMonthRangeRules rules(c.grain, 2026, 3, c.fromY, c.fromM, c.toY, c.toM);
    EXPECT_EQ(rules.isValid(), c.valid) << c.fromY << "/" << c.fromM << "-" << c.toY << "/" << c.toM;
    EXPECT_EQ(rules.confirm().has_value(), c.valid);
  }
  const auto months = YearMonthRangeRules(CustomGrain::month, 2026, 3, 2025, 11, 2026, 2).confirm();
  // Confirm gives the first of each end month at local midnight; the end is the start of its
  // month, not the month's last day.
  EXPECT_EQ(months, (CustomRange{CustomGrain::month, DateTime::local(2025, 11, 1), DateTime::local(2026, 2, 1)}));
  const auto years = YearMonthRangeRules(CustomGrain::year, 2026, 3, 2024, 7, 2025, 9).confirm();
  // With year grain, months are ignored: 7 and 9 both become January of their year.
  EXPECT_EQ(years, (CustomRange{CustomGrain::year, DateTime::local(2024, 1, 1), DateTime::local(2025, 1, 1)}));

  auto initialYears = YearMonthRangeRules::initialFor(CustomGrain::year, kNow).confirm();
  // The initial year range runs from two years before the current year up to the current year.
  EXPECT_EQ(initialYears, (CustomRange{CustomGrain::year, DateTime::local(2024, 1, 1), DateTime::local(2026, 1, 1)}));
}

TEST(CustomRangeRulesTest, DayPickerBoundsAndResult) {
  const auto setup = dayRangePickerSetup(kNow);
  EXPECT_EQ(setup.firstDate, localInstant(2000, 1, 1));
  EXPECT_EQ(setup.lastDate, localInstant(2026, 3, 11));
  EXPECT_EQ(setup.initialEnd, localInstant(2026, 3, 11));
  // 168 hours is seven days, so the initial start is a week before today.
  EXPECT_EQ(setup.initialStart, localInstant(2026, 3, 11) - std::chrono::hours(168));
  const auto range = dayRangeOf(localInstant(2026, 3, 1, 15), localInstant(2026, 3, 4, 8));
  // Times of day are dropped; both ends become local midnight of their day.
  EXPECT_EQ(range, (CustomRange{CustomGrain::day, DateTime::local(2026, 3, 1), DateTime::local(2026, 3, 4)}));
  // The ends are inclusive, so the 1st to the 4th is 4 day buckets.
  EXPECT_EQ(range.bucketCount(), 4);
}

}  // namespace
}  // namespace kelvara
