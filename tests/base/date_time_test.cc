/*
 * Checks DateTime, which pairs a moment with either UTC or the local zone, along with the free
 * helpers localDayContaining and calendarDaysBetween. The constructors take calendar parts that
 * may be out of range and roll them over. The tests read the parts back, compare moments as unix
 * seconds, and step values by seconds, fixed days, calendar days, months and years. Clock-change
 * tests set TZ through ScopedEnv one case at a time, so results do not depend on the zone the
 * process starts in. Values past the supported span must raise std::range_error instead of
 * wrapping.
 */
#include "app/base/date_time.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <unordered_set>

#include "tests/data/models/models_test_support.h"

namespace kelvara {
namespace {

using testing::ScopedEnv;
using testing::unixSeconds;

// Extreme inputs for the range test: each part, from year down to second, must refuse them rather
// than overflow.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Wall-clock parts as a test passes or expects them. Seconds are left out because every case here
// has zero seconds, which expectShows checks.
struct Parts {
  int64_t year, month, day, hour, minute;
};

// One rollover case: the given parts go in, and the shown parts are what the value must report
// afterwards.
struct RolloverCase {
  const char* what;
  Parts given;
  Parts shown;
};

// Rollovers work like counting on past the end of a month or back before its start. For example,
// day -30 of March 2025 counts back from day 0 (28 February) through 31 January and reaches 29
// January.
const RolloverCase kRollovers[] = {
    {"month 13 is January of the next year", {2025, 13, 1, 0, 0}, {2026, 1, 1, 0, 0}},
    {"month 0 is December of the year before", {2025, 0, 15, 0, 0}, {2024, 12, 15, 0, 0}},
    {"month -11 is January of the year before", {2025, -11, 1, 0, 0}, {2024, 1, 1, 0, 0}},
    {"day 0 is the last day of the month before", {2025, 3, 0, 0, 0}, {2025, 2, 28, 0, 0}},
    {"day 0 of March in a leap year", {2024, 3, 0, 0, 0}, {2024, 2, 29, 0, 0}},
    {"day 30 of February 2025 is 2 March", {2025, 2, 30, 0, 0}, {2025, 3, 2, 0, 0}},
    {"day 30 of February 2024 is 1 March", {2024, 2, 30, 0, 0}, {2024, 3, 1, 0, 0}},
    {"day 32 of December is in the next year", {2025, 12, 32, 0, 0}, {2026, 1, 1, 0, 0}},
    {"day -30 goes back two months", {2025, 3, -30, 0, 0}, {2025, 1, 29, 0, 0}},
    {"minute 570 is 09:30", {2025, 3, 5, 0, 570}, {2025, 3, 5, 9, 30}},
    {"minute 1440 is the next day", {2025, 3, 5, 0, 1440}, {2025, 3, 6, 0, 0}},
    {"hour -1 is the evening before", {2025, 1, 1, -1, 0}, {2024, 12, 31, 23, 0}},
    {"a year before 1000", {987, 3, 5, 12, 0}, {987, 3, 5, 12, 0}},
    {"a day before 1970", {1969, 12, 31, 23, 59}, {1969, 12, 31, 23, 59}},
};

// Also checks that seconds came out zero, so a rollover that left seconds behind fails too.
void expectShows(const DateTime& value, const Parts& p) {
  EXPECT_EQ(value.year(), p.year);
  EXPECT_EQ(value.month(), p.month);
  EXPECT_EQ(value.day(), p.day);
  EXPECT_EQ(value.hour(), p.hour);
  EXPECT_EQ(value.minute(), p.minute);
  EXPECT_EQ(value.second(), 0);
}

// The rollover is applied to the wall parts, so the same shown parts are expected in UTC and in
// the local zone. The rolled value must also equal one built directly from the shown parts.
TEST(DateTime, OutOfRangePartsRollOverInBothZones) {
  for (const auto& c : kRollovers) {
    SCOPED_TRACE(c.what);
    const auto& g = c.given;
    const DateTime utc = DateTime::utc(g.year, g.month, g.day, g.hour, g.minute);
    const DateTime local = DateTime::local(g.year, g.month, g.day, g.hour, g.minute);
    EXPECT_TRUE(utc.isUtc());
    EXPECT_FALSE(local.isUtc());
    expectShows(utc, c.shown);
    expectShows(local, c.shown);
    const auto& s = c.shown;
    EXPECT_EQ(utc, DateTime::utc(s.year, s.month, s.day, s.hour, s.minute));
    EXPECT_EQ(local, DateTime::local(s.year, s.month, s.day, s.hour, s.minute));
  }
}

// Omitted parts default to the start of their period, so utc(1970) is the epoch. Seconds roll over
// too: midnight of 5 March 2025 is 1741167000 minus 9.5 hours, which is 1741132800, and 86,461
// seconds later is 00:01:01 on 6 March.
TEST(DateTime, UtcValuesAreTheirUnixSeconds) {
  EXPECT_EQ(unixSeconds(DateTime::utc(1970)), 0);
  EXPECT_EQ(unixSeconds(DateTime::utc(2025, 3, 5, 9, 30)), 1741167000);
  EXPECT_EQ(unixSeconds(DateTime::utc(1969, 12, 31, 23, 59, 59)), -1);
  EXPECT_EQ(unixSeconds(DateTime::utc(2025, 3, 5, 0, 0, 86'400 + 61)), 1741132800 + 86'400 + 61);
  // One second before the epoch must land in 1969 at :59, so negative instants are split downward
  // and not toward zero.
  const DateTime t = DateTime::utcFromInstant(fromUnixSeconds(-1));
  EXPECT_EQ(t.year(), 1969);
  EXPECT_EQ(t.second(), 59);
}

// Weekdays are ISO numbers, 1 for Monday to 7 for Sunday; 4 January 2025 is a Saturday, so it
// gives 6.
TEST(DateTime, IsoWeekdayInItsOwnZone) {
  struct Case {
    int64_t year, month, day;
    int weekday;
  };
  for (const Case c : {Case{2025, 1, 4, 6}, Case{2025, 1, 5, 7}, Case{2025, 1, 6, 1},
                       Case{1970, 1, 1, 4}, Case{1969, 12, 31, 3}, Case{2024, 2, 29, 4}}) {
    SCOPED_TRACE(DateTime::utc(c.year, c.month, c.day).toString());
    EXPECT_EQ(DateTime::utc(c.year, c.month, c.day).weekday(), c.weekday);
    // At 23:30 local time the UTC date may already be a different one. The weekday must still
    // follow the local date.
    EXPECT_EQ(DateTime::local(c.year, c.month, c.day, 23, 30).weekday(), c.weekday);
  }
}

// Equality depends on the zone as well as the moment, while isBefore and isAfter compare moments
// only.
TEST(DateTime, ZoneConversionsKeepTheMomentAndEqualityNeedsTheSameZone) {
  const DateTime local = DateTime::local(2025, 3, 5, 9, 30);
  const DateTime utc = local.toUtc();
  EXPECT_TRUE(utc.isUtc());
  EXPECT_TRUE(utc.isAtSameMomentAs(local));
  EXPECT_NE(utc, local);
  EXPECT_EQ(utc.toLocal(), local);
  EXPECT_EQ(DateTime::localFromInstant(local.instant()), local);
  EXPECT_EQ(DateTime::utcFromInstant(local.instant()), utc);

  // There are three entries, but the two local ones are equal, so the hash must agree with
  // zone-aware equality and the set keeps 2.
  const std::unordered_set<DateTime> set{local, utc, DateTime::local(2025, 3, 5, 9, 30)};
  EXPECT_EQ(set.size(), 2u);

  EXPECT_TRUE(local.isBefore(local.plusSeconds(1)));
  EXPECT_TRUE(local.plusSeconds(1).isAfter(utc));
  // local and utc are the same moment, so neither is before the other.
  EXPECT_FALSE(local.isBefore(utc));
}

TEST(DateTime, StepsAndStartOfDay) {
  const DateTime noon = DateTime::utc(2025, 3, 5, 12);
  EXPECT_EQ(noon.plusDays(1), DateTime::utc(2025, 3, 6, 12));
  EXPECT_EQ(noon.plusDays(-5), DateTime::utc(2025, 2, 28, 12));
  EXPECT_EQ(noon.plusSeconds(-12 * 3600), DateTime::utc(2025, 3, 5));
  EXPECT_EQ(noon.startOfDay(), DateTime::utc(2025, 3, 5));
  EXPECT_EQ(DateTime::local(2025, 3, 5, 23, 59).startOfDay(), DateTime::local(2025, 3, 5));
  // Calendar steps roll over like the constructors; they do not clamp.
  EXPECT_EQ(DateTime::utc(2025, 1, 31).plusMonths(1), DateTime::utc(2025, 3, 3));
  // 30 November plus 14 months is month 25 of 2025, which is January 2027, keeping the day and
  // hour.
  EXPECT_EQ(DateTime::utc(2025, 11, 30, 8).plusMonths(14), DateTime::utc(2027, 1, 30, 8));
  // 29 February 2024 plus a year is 29 February 2025, which rolls over to 1 March.
  EXPECT_EQ(DateTime::utc(2024, 2, 29).plusYears(1), DateTime::utc(2025, 3, 1));
  EXPECT_EQ(DateTime::local(2025, 1, 15, 9).plusMonths(-1), DateTime::local(2024, 12, 15, 9));

  // Steps keep the fraction of a second that an instant brings.
  const DateTime precise = DateTime::utcFromInstant(fromUnixSeconds(1741167000) + Micros(123'456));
  // A value built from parts has no fraction of a second, so the difference is exactly the 123,456
  // µs carried by precise.
  EXPECT_EQ(precise.plusMonths(1).instant() - DateTime::utc(2025, 4, 5, 9, 30).instant(),
            Micros(123'456));
  // plusDays adds a fixed 86,400 seconds per day, here 86,400,000,000 µs.
  EXPECT_EQ(precise.plusDays(1).instant() - precise.instant(), Micros(86'400'000'000));
}

TEST(DateTime, TextForm) {
  // UTC values end in Z and local ones have no suffix; the year is padded to four digits.
  EXPECT_EQ(DateTime::utc(2025, 3, 5, 9, 30).toString(), "2025-03-05 09:30:00.000Z");
  EXPECT_EQ(DateTime::local(987, 3, 5, 9, 30, 7).toString(), "0987-03-05 09:30:07.000");
  const auto precise = DateTime::utcFromInstant(fromUnixSeconds(1741167000) + Micros(123'456));
  // 123,456 µs prints as .123: only milliseconds are shown, cut off rather than rounded.
  EXPECT_EQ(precise.toString(), "2025-03-05 09:30:00.123Z");
}

TEST(DateTime, NumbersBeyondTheSupportedRangeThrowInsteadOfOverflowing) {
  // About the years -271,000 to 275,000.
  EXPECT_EQ(DateTime::utc(275'000, 12, 31).year(), 275'000);
  EXPECT_EQ(DateTime::local(-271'000, 1, 1).year(), -271'000);
  // 276,000 and -272,000 lie just outside the span that 275,000 and -271,000 show is still
  // accepted.
  EXPECT_THROW(DateTime::utc(276'000, 1, 1), std::range_error);
  EXPECT_THROW(DateTime::local(-272'000, 1, 1), std::range_error);
  EXPECT_THROW(DateTime::utc(kMax, 12), std::range_error);
  // A month count so large it would overflow when folded into years must raise, in both
  // directions.
  EXPECT_THROW(DateTime::utc(2025, kMax), std::range_error);
  EXPECT_THROW(DateTime::utc(2025, kMin), std::range_error);
  EXPECT_THROW(DateTime::utc(2025, 1, kMax), std::range_error);
  EXPECT_THROW(DateTime::local(2025, 1, kMin), std::range_error);
  EXPECT_THROW(DateTime::local(2025, 1, 1, kMax), std::range_error);
  EXPECT_THROW(DateTime::local(2025, 1, 1, 0, kMin), std::range_error);
  EXPECT_THROW(DateTime::utc(2025, 1, 1, 0, 0, kMax), std::range_error);
  // Even an instant that fits its own type fails when its year lies outside the supported span.
  EXPECT_THROW(DateTime::utcFromInstant(Instant::max()), std::range_error);
  EXPECT_THROW(DateTime::localFromInstant(Instant::min()), std::range_error);
  const DateTime t = DateTime::utc(2025, 3, 5);
  EXPECT_THROW(t.plusDays(kMax), std::range_error);
  // 200,000,000 days is over 500,000 years, beyond the span from 2025, though far from the int64
  // limit.
  EXPECT_THROW(t.plusDays(200'000'000), std::range_error);
  EXPECT_THROW(t.plusSeconds(kMin), std::range_error);
  EXPECT_THROW(t.plusMonths(kMax), std::range_error);
  EXPECT_THROW(t.plusYears(kMin), std::range_error);
}

// Days on which the local clock moves, in two zones whatever TZ the test runs under.
struct ClockChangeDay {
  // Zone name set into TZ for this case only.
  const char* zone;
  Parts day;
  int64_t midnightUtc;      // unix seconds of local 00:00
  Parts shownAfterFixedDay;  // local midnight + 86,400 s
  // Unix seconds of local midnight on the following date. On the Berlin spring day, 1743372000 −
  // 1743289200 is 82,800 s, which is 23 hours.
  int64_t nextMidnightUtc;
};

// For each zone day, checks three things: local midnight, localMidnightOf for instants across the
// day, and how a fixed 86,400 s day differs from the next date's midnight.
TEST(DateTime, LocalMidnightAndFixedDaysOnClockChangeDays) {
  const ClockChangeDay days[] = {
      // 23-hour day: a fixed day from midnight ends at 01:00 of the next date.
      {"Europe/Berlin", {2025, 3, 30, 0, 0}, 1743289200, {2025, 3, 31, 1, 0}, 1743372000},
      // 25-hour day: it ends at 23:00 of the same date.
      {"Europe/Berlin", {2025, 10, 26, 0, 0}, 1761429600, {2025, 10, 26, 23, 0}, 1761519600},
      {"America/New_York", {2025, 3, 9, 0, 0}, 1741496400, {2025, 3, 10, 1, 0}, 1741579200},
      {"America/New_York", {2025, 11, 2, 0, 0}, 1762056000, {2025, 11, 2, 23, 0}, 1762146000},
  };
  for (const auto& c : days) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.day.month));
    ScopedEnv tz("TZ", c.zone);
    const DateTime midnight = DateTime::local(c.day.year, c.day.month, c.day.day);
    EXPECT_EQ(unixSeconds(midnight), c.midnightUtc);
    for (const int hour : {0, 5, 12, 23}) {
      // 00:30, 05:30, 12:30 and 23:30 exist on both the short day and the long day, so each must
      // map back to the same midnight.
      const Instant during = DateTime::local(c.day.year, c.day.month, c.day.day, hour, 30).instant();
      EXPECT_EQ(DateTime::localMidnightOf(during), midnight) << hour;
    }
    const DateTime fixedDay = midnight.plusDays(1);
    EXPECT_EQ(unixSeconds(fixedDay) - unixSeconds(midnight), 86'400);
    expectShows(fixedDay, c.shownAfterFixedDay);
    // Day + 1 rolls over into the next date, so this is the next local midnight and not midnight
    // plus 86,400 s.
    EXPECT_EQ(unixSeconds(DateTime::local(c.day.year, c.day.month, c.day.day + 1)), c.nextMidnightUtc);
    // On the 25-hour day the fixed day ends at 23:00 on the same date, so its start of day is that
    // day's midnight again.
    EXPECT_EQ(fixedDay.startOfDay(), DateTime::localMidnightOf(fixedDay.instant()));
  }
}

// Wall times in a gap move forward by the length of the gap, and wall times shown twice take the
// earlier moment. In Berlin, 02:30 on 26 October is 1761438600, which is 9,000 s after local
// midnight at 1761429600, so 2.5 hours of summer time.
TEST(DateTime, WallTimesTheClockSkipsOrRepeats) {
  struct Case {
    const char* what;
    const char* zone;
    Parts given;
    int64_t utc;
    Parts shown;
  };
  const Case cases[] = {
      {"skipped 02:30 lands after the gap", "Europe/Berlin", {2025, 3, 30, 2, 30}, 1743298200,
       {2025, 3, 30, 3, 30}},
      {"minute 150 is the same skipped wall time", "Europe/Berlin", {2025, 3, 30, 0, 150},
       1743298200, {2025, 3, 30, 3, 30}},
      {"skipped 02:30 in New York", "America/New_York", {2025, 3, 9, 2, 30}, 1741505400,
       {2025, 3, 9, 3, 30}},
      {"repeated 02:30 is its first moment", "Europe/Berlin", {2025, 10, 26, 2, 30}, 1761438600,
       {2025, 10, 26, 2, 30}},
      {"repeated 01:30 in New York", "America/New_York", {2025, 11, 2, 1, 30}, 1762061400,
       {2025, 11, 2, 1, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv tz("TZ", c.zone);
    const auto& g = c.given;
    // What was built just before must not decide which moment a repeated wall time gets.
    for (const int64_t primingMonth : {1, 7}) {
      (void)DateTime::local(2025, primingMonth, 1, 12);
      // January and July give a winter value and a summer value just before; the result must be
      // the same after either one.
      const DateTime value = DateTime::local(g.year, g.month, g.day, g.hour, g.minute);
      EXPECT_EQ(unixSeconds(value), c.utc) << primingMonth;
      expectShows(value, c.shown);
    }
  }
}

// plusMonths keeps the wall clock at 09:00. plusDays(31) adds fixed seconds, so the hour lost on
// 30 March shows as 10:00.
TEST(DateTime, CalendarStepsKeepTheWallClockAcrossAClockChange) {
  ScopedEnv tz("TZ", "Europe/Berlin");
  const DateTime march = DateTime::local(2025, 3, 15, 9);
  expectShows(march.plusMonths(1), {2025, 4, 15, 9, 0});
  expectShows(march.plusDays(31), {2025, 4, 15, 10, 0});
}

// Today in zones whose clocks go back at midnight (the hour before midnight is shown twice),
// or skip it, and on the ordinary changes in Berlin.
TEST(DateTime, LocalDayRunsFromMidnightToTheNextMidnight) {
  // Start and end unix seconds of the local day; the end is exclusive.
  struct Case {
    const char* zone;
    Parts day;
    int64_t startUtc;
    int64_t endUtc;
  };
  // Santiago in April runs 1743912000 − 1743822000 = 90,000 s, which is 25 hours; in September it
  // runs 82,800 s, which is 23 hours.
  const Case cases[] = {
      {"America/Santiago", {2025, 4, 5, 0, 0}, 1743822000, 1743912000},  // 25 h: 23:00-24:00 twice
      {"Africa/Cairo", {2025, 10, 30, 0, 0}, 1761771600, 1761861600},
      {"Asia/Beirut", {2024, 10, 26, 0, 0}, 1729890000, 1729980000},
      {"America/Santiago", {2025, 9, 7, 0, 0}, 1757217600, 1757300400},  // midnight skipped: from 01:00
      {"Europe/Berlin", {2025, 3, 30, 0, 0}, 1743289200, 1743372000},
      {"Europe/Berlin", {2025, 10, 26, 0, 0}, 1761429600, 1761519600},
      {"Europe/Berlin", {2025, 3, 5, 0, 0}, 1741129200, 1741215600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.day.month) + "-" + std::to_string(c.day.day));
    ScopedEnv tz("TZ", c.zone);
    const LocalDay expected{Instant(std::chrono::seconds(c.startUtc)), Instant(std::chrono::seconds(c.endUtc))};
    // The offsets probe the first second, one hour in, one hour before the end and the last
    // second, all inside the half-open day.
    for (const int64_t offset : {int64_t{0}, int64_t{3600}, c.endUtc - c.startUtc - 3601, c.endUtc - c.startUtc - 1}) {
      EXPECT_EQ(localDayContaining(Instant(std::chrono::seconds(c.startUtc + offset))), expected) << offset;
    }
    // The end instant already belongs to the next day.
    EXPECT_NE(localDayContaining(expected.end), expected);
    // One second before the start lies in the day before, which must end exactly where this one
    // starts.
    EXPECT_EQ(localDayContaining(expected.start - std::chrono::seconds(1)).end, expected.start);
  }
}

// plusCalendarDays moves the date and keeps the wall time, unlike plusDays.
TEST(DateTime, CalendarDayStepsKeepTheWallClock) {
  ScopedEnv tz("TZ", "Europe/Berlin");
  // Over the 23-hour 30 March 2025 and the 25-hour 26 October 2025, both ways.
  expectShows(DateTime::local(2025, 3, 31).plusCalendarDays(-1), {2025, 3, 30, 0, 0});
  expectShows(DateTime::local(2025, 3, 31, 9).plusCalendarDays(-2), {2025, 3, 29, 9, 0});
  expectShows(DateTime::local(2025, 3, 29, 10).plusCalendarDays(1), {2025, 3, 30, 10, 0});
  expectShows(DateTime::local(2025, 10, 27, 9).plusCalendarDays(-1), {2025, 10, 26, 9, 0});
  // 31 January plus 30 days is day 61 of January, which rolls through February 2025's 28 days to 2
  // March.
  expectShows(DateTime::local(2025, 1, 31, 9).plusCalendarDays(30), {2025, 3, 2, 9, 0});
  // Midnight to midnight across 30 March is 23 hours, so this step is not a fixed 86,400 s.
  EXPECT_EQ(unixSeconds(DateTime::local(2025, 3, 31)) - unixSeconds(DateTime::local(2025, 3, 31).plusCalendarDays(-1)),
            23 * 3600);
  // In UTC a calendar day is 24 hours, so the wall time and the fixed step agree.
  EXPECT_EQ(DateTime::utc(2025, 3, 31, 9).plusCalendarDays(-1), DateTime::utc(2025, 3, 30, 9));
}

// Counts the local dates between two values, ignoring the time of day; the count is negative when
// the second value comes first.
TEST(DateTime, CalendarDaysBetweenCountsDates) {
  ScopedEnv tz("TZ", "Europe/Berlin");
  EXPECT_EQ(calendarDaysBetween(DateTime::local(2025, 3, 30, 9), DateTime::local(2025, 3, 31)), 1);
  // Two minutes apart across midnight still counts as one date.
  EXPECT_EQ(calendarDaysBetween(DateTime::local(2025, 3, 30, 23, 59), DateTime::local(2025, 3, 31, 0, 1)), 1);
  EXPECT_EQ(calendarDaysBetween(DateTime::local(2025, 10, 26), DateTime::local(2025, 10, 27)), 1);
  EXPECT_EQ(calendarDaysBetween(DateTime::local(2025, 3, 31), DateTime::local(2025, 3, 29, 12)), -2);
  // 31 days of January, 28 of February and 1 of March make 60.
  EXPECT_EQ(calendarDaysBetween(DateTime::local(2024, 12, 31), DateTime::local(2025, 3, 1)), 60);
  EXPECT_EQ(calendarDaysBetween(DateTime::local(2025, 3, 5, 8), DateTime::local(2025, 3, 5, 22)), 0);
}

}  // namespace
}  // namespace kelvara
