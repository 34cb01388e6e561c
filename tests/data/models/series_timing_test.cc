/*
 * Tests SeriesTiming, which holds a due time in minutes, a reminder day offset (days before the
 * occurrence, negative meaning after) and the reminder's minutes of local day. fromOccurrence
 * derives a timing from one occurrence date and its reminder. reminderOn rebuilds the reminder for
 * any other occurrence date, so a series keeps its reminder when it steps forward.
 */
#include "app/data/models/series_timing.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "tests/data/models/models_test_support.h"

namespace kelvara {
namespace {

using testing::ScopedEnv;

TEST(SeriesTiming, FromOccurrence) {
  struct Case {
    const char* what;
    std::optional<DateTime> occurrence;
    std::optional<int64_t> dueTime;
    std::optional<DateTime> reminder;
    SeriesTiming timing;
  };
  // A local reminder at 21:15:42 on 8 March for a 10 March occurrence gives offset 2 and 21*60+15
  // = 1275 minutes, dropping the seconds. A UTC reminder is first moved to local time: 23:30 on
  // the 9th gives offset 1 and 1410. Without a reminder or an occurrence, offset and minutes are
  // both nullopt while dueTime is kept.
  const Case cases[] = {
      {"two days before at 21:15", DateTime::utc(2025, 3, 10), 600, DateTime::local(2025, 3, 8, 21, 15, 42),
       {600, 2, 1275}},
      {"the same day", DateTime::utc(2025, 3, 10), std::nullopt, DateTime::local(2025, 3, 10, 7, 5),
       {std::nullopt, 0, 425}},
      {"after the occurrence", DateTime::utc(2025, 3, 10), 540, DateTime::local(2025, 3, 11, 9),
       {540, -1, 540}},
      {"across a month and a year", DateTime::utc(2025, 1, 2), std::nullopt,
       DateTime::local(2024, 12, 28, 23, 59), {std::nullopt, 5, 1439}},
      {"a UTC reminder is read in local time", DateTime::utc(2025, 3, 10), std::nullopt,
       DateTime::local(2025, 3, 9, 23, 30).toUtc(), {std::nullopt, 1, 1410}},
      {"no reminder", DateTime::utc(2025, 3, 10), 600, std::nullopt, {600, std::nullopt, std::nullopt}},
      {"no occurrence date", std::nullopt, 600, DateTime::local(2025, 3, 8, 21, 15),
       {600, std::nullopt, std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SeriesTiming::fromOccurrence(c.occurrence, c.dueTime, c.reminder), c.timing);
  }
}

TEST(SeriesTiming, ReminderOn) {
  struct Case {
    const char* what;
    SeriesTiming timing;
    DateTime occurrence;
    std::optional<DateTime> reminder;
  };
  // The offset days are subtracted from the occurrence date and the minutes added in local time;
  // missing minutes mean midnight. Minutes past 1440 roll over: offset 1 from 1 May gives 30
  // April, and 1500 minutes (25 h) land on 1 May 01:00. Without an offset there is no reminder at
  // all.
  const Case cases[] = {
      {"two days before, into the previous month", {std::nullopt, 2, 1275}, DateTime::utc(2025, 4, 1),
       DateTime::local(2025, 3, 30, 21, 15)},
      {"the day before at 09:00", {std::nullopt, 1, 540}, DateTime::utc(2025, 5, 1),
       DateTime::local(2025, 4, 30, 9)},
      {"the same day without a time is midnight", {600, 0, std::nullopt}, DateTime::utc(2025, 5, 1),
       DateTime::local(2025, 5, 1)},
      {"after the occurrence, into the next year", {std::nullopt, -3, 60}, DateTime::utc(2025, 12, 30),
       DateTime::local(2026, 1, 2, 1)},
      {"a time of day beyond 24 h rolls over", {std::nullopt, 1, 1500}, DateTime::utc(2025, 5, 1),
       DateTime::local(2025, 5, 1, 1)},
      {"a reminder time alone gives no reminder", {600, std::nullopt, 540}, DateTime::utc(2025, 5, 1),
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.timing.reminderOn(c.occurrence), c.reminder);
  }
  // With no offset, reminderOn gives nullopt on every date.
  const SeriesTiming none{600, std::nullopt, std::nullopt};
  for (DateTime d = DateTime::utc(2025, 1, 1); d.isBefore(DateTime::utc(2025, 1, 8)); d = d.plusDays(1)) {
    EXPECT_EQ(none.reminderOn(d), std::nullopt);
  }
}

// A timing taken from one occurrence gives the same reminder on every later one.
TEST(SeriesTiming, TimingSurvivesTheStepToAnotherOccurrence) {
  // Includes a reminder after the occurrence, the last minute of a day and a 40-day offset, each
  // tried across a leap day and a year end.
  const SeriesTiming timings[] = {{600, 2, 1275}, {std::nullopt, 0, 0}, {60, -1, 1439}, {1439, 40, 720}};
  for (const auto& timing : timings) {
    for (const DateTime occurrence : {DateTime::utc(2025, 1, 1), DateTime::utc(2025, 3, 1),
                                      DateTime::utc(2024, 2, 29), DateTime::utc(2025, 12, 31)}) {
      SCOPED_TRACE(occurrence.toString());
      EXPECT_EQ(SeriesTiming::fromOccurrence(occurrence, timing.dueTime, timing.reminderOn(occurrence)),
                timing);
    }
  }
}

TEST(SeriesTiming, ReminderOnTheDayTheClockMoves) {
  // TZ is set only for this test and restored by the ScopedEnv destructor.
  ScopedEnv tz("TZ", "Europe/Berlin");
  // 30 March 2025 21:15 in Berlin is summer time already.
  const auto reminder = SeriesTiming{std::nullopt, 2, 1275}.reminderOn(DateTime::utc(2025, 4, 1));
  ASSERT_TRUE(reminder);
  EXPECT_EQ(testing::unixSeconds(*reminder), 1743362100);
  const auto early = SeriesTiming{std::nullopt, 0, 150}.reminderOn(DateTime::utc(2025, 3, 30));
  ASSERT_TRUE(early);
  // 150 minutes is 02:30, a local time the clock skips that night, so the reminder comes out in
  // the 03 hour.
  EXPECT_EQ(early->hour(), 3);  // 02:30 does not exist that night
}

TEST(SeriesTiming, HugeStoredNumbersRaiseInsteadOfOverflowing) {
  const DateTime date = DateTime::utc(2025, 5, 1);
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // Offsets or minutes at either int64 limit raise std::range_error instead of wrapping around.
  EXPECT_THROW(SeriesTiming({std::nullopt, kMin, 0}).reminderOn(date), std::range_error);
  EXPECT_THROW(SeriesTiming({std::nullopt, kMax, 0}).reminderOn(date), std::range_error);
  EXPECT_THROW(SeriesTiming({std::nullopt, 0, kMax}).reminderOn(date), std::range_error);
  EXPECT_THROW(SeriesTiming({std::nullopt, 0, kMin}).reminderOn(date), std::range_error);
}

TEST(SeriesTiming, EqualityCoversEveryField) {
  const SeriesTiming timing{570, 1, 540};
  // Each value differs from timing in just one field, or swaps the due and reminder minutes, so
  // equality must compare all three fields; a default timing has all three nullopt.
  const SeriesTiming others[] = {{std::nullopt, 1, 540}, {570, std::nullopt, 540}, {570, 1, std::nullopt},
                                 {570, 0, 540}, {540, 1, 570}};
  EXPECT_EQ(timing, (SeriesTiming{570, 1, 540}));
  for (const auto& other : others) EXPECT_NE(timing, other);
  EXPECT_EQ(SeriesTiming{}, (SeriesTiming{std::nullopt, std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace kelvara
