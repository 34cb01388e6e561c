/*
 * Checks ScheduleModel, the state behind the deadline and repeat picker. It opens from
 * ScheduleInputs and a current time, keeps one-off and repeat settings side by side, and clamps
 * dates and times into its ranges. buildResult turns the chosen mode into a ScheduleResult holding
 * a deadline, a whole-day flag, a repeat kind, sorted days and at most one end, while canConfirm
 * refuses weekly or monthly rules without days and counts below one. The helpers
 * firstSelectableDay, oneYearFromToday and parseRepeatCount are checked on their own, some under
 * pinned zones so day steps cross clock changes.
 */
#include "app/features/tasks/schedule_model.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/data/models/models_test_support.h"

namespace kelvara {
namespace {

// Local midnight of the date, the form whole-day dates take in the model's results.
DateTime day(int64_t y, int m, int d) { return DateTime::local(y, m, d); }

// Wednesday 12 March 2025, 10:00 local, in every pinned zone.
const DateTime kNow = DateTime::local(2025, 3, 12, 10, 0);

// Cases fill ScheduleInputs in order: repeat allowed, deadline, whole-day flag, repeat type,
// repeat days, end date, maximum count. Empty inputs give today as a whole day at 09:00, a daily
// rule, no end, a count of 10 and an end date one year on; a count beats an end date and leaves
// the default end date; dates outside the calendar are kept if earlier and clamped to 1 January
// 2030 if later.
TEST(ScheduleModelTest, OpensFromTheGivenSchedule) {
  struct Case {
    std::string name;
    ScheduleInputs inputs;
    std::function<void(const ScheduleModel&)> check;
  };
  const std::vector<Case> cases = {
      {"nothing given", {}, [](const ScheduleModel& m) {
         EXPECT_EQ(m.mode(), ScheduleMode::oneOff);
         EXPECT_EQ(m.oneOffDate(), day(2025, 3, 12));
         EXPECT_TRUE(m.isAllDay());
         EXPECT_EQ(m.timeOfDay(), (TimeOfDay{9, 0}));
         EXPECT_EQ(m.repeatType(), "daily");
         EXPECT_EQ(m.endMode(), ScheduleEndMode::never);
         EXPECT_EQ(m.endCount(), 10);
         EXPECT_EQ(m.endDate(), day(2026, 3, 12));
       }},
      {"a timed deadline", {true, DateTime::local(2025, 4, 2, 14, 45), false}, [](const ScheduleModel& m) {
         EXPECT_EQ(m.oneOffDate(), day(2025, 4, 2));
         EXPECT_FALSE(m.isAllDay());
         EXPECT_EQ(m.timeOfDay(), (TimeOfDay{14, 45}));
       }},
      {"a whole-day deadline keeps 09:00", {true, day(2025, 4, 2), true}, [](const ScheduleModel& m) {
         EXPECT_TRUE(m.isAllDay());
         EXPECT_EQ(m.timeOfDay(), (TimeOfDay{9, 0}));
       }},
      {"repeating not allowed", {false, day(2025, 4, 2), true, "weekly", std::vector<int64_t>{1}},
       [](const ScheduleModel& m) {
         EXPECT_EQ(m.mode(), ScheduleMode::oneOff);
         EXPECT_EQ(m.repeatType(), "daily");
       }},
      {"repeat type none", {true, day(2025, 4, 2), true, "none"},
       [](const ScheduleModel& m) { EXPECT_EQ(m.mode(), ScheduleMode::oneOff); }},
      {"a weekly series", {true, day(2025, 4, 2), true, "weekly", std::vector<int64_t>{5, 1}},
       [](const ScheduleModel& m) {
         EXPECT_EQ(m.mode(), ScheduleMode::repeat);
         EXPECT_EQ(m.repeatType(), "weekly");
         EXPECT_EQ(m.repeatDays(), (std::set<int64_t>{1, 5}));
       }},
      {"a maximum count wins over an end date",
       {true, day(2025, 4, 2), true, "daily", std::nullopt, day(2025, 12, 31), 5}, [](const ScheduleModel& m) {
         EXPECT_EQ(m.endMode(), ScheduleEndMode::count);
         EXPECT_EQ(m.endCount(), 5);
         EXPECT_EQ(m.endDate(), day(2026, 3, 12));
       }},
      {"an end date", {true, day(2025, 4, 2), true, "daily", std::nullopt, day(2025, 12, 31)},
       [](const ScheduleModel& m) {
         EXPECT_EQ(m.endMode(), ScheduleEndMode::untilDate);
         EXPECT_EQ(m.endCount(), 10);
         EXPECT_EQ(m.endDate(), day(2025, 12, 31));
       }},
      {"an older deadline stays selectable", {true, day(2025, 1, 5), true}, [](const ScheduleModel& m) {
         EXPECT_EQ(m.oneOffDate(), day(2025, 1, 5));
         EXPECT_EQ(m.oneOffRange().first, day(2025, 1, 5));
       }},
      {"a deadline beyond the calendar starts on its last day", {true, day(2035, 6, 1), true},
       [](const ScheduleModel& m) { EXPECT_EQ(m.oneOffDate(), day(2030, 1, 1)); }},
  };
  // Each case builds a fresh model at kNow and hands it to its own checks.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(ScheduleModel(c.inputs, kNow));
  }
}

// Unchanged, the result is today's midnight, whole-day, with every repeat field empty; turning
// whole-day off uses the default 09:00.
TEST(ScheduleModelTest, ConfirmingAtOnceGivesTodaysMidnightAsAWholeDay) {
  ScheduleModel model({}, kNow);
  EXPECT_TRUE(model.canConfirm());
  EXPECT_EQ(model.buildResult(kNow), (ScheduleResult{day(2025, 3, 12), true, {}, {}, {}, {}}));
  model.setAllDay(false);
  EXPECT_EQ(model.buildResult(kNow).deadline, DateTime::local(2025, 3, 12, 9, 0));
  EXPECT_FALSE(model.buildResult(kNow).dateOnly);
}

// Choosing the kind already selected clears its days, and toggling a day twice removes it, so both
// leave a weekly or monthly rule unconfirmable.
TEST(ScheduleModelTest, DayListsAndCountsDecideWhetherOkIsEnabled) {
  ScheduleModel model({}, kNow);
  model.setMode(ScheduleMode::repeat);
  EXPECT_TRUE(model.canConfirm());  // daily
  for (const char* type : {"weekly", "monthly"}) {
    SCOPED_TRACE(type);
    model.chooseRepeatType(type);
    EXPECT_FALSE(model.canConfirm());
    model.toggleRepeatDay(3);
    EXPECT_TRUE(model.canConfirm());
    model.chooseRepeatType(type);  // the selected kind again
    EXPECT_TRUE(model.repeatDays().empty());
    EXPECT_FALSE(model.canConfirm());
    model.toggleRepeatDay(3);
    model.toggleRepeatDay(3);
    EXPECT_FALSE(model.canConfirm());
  }
  model.chooseRepeatType("daily");
  model.setEndMode(ScheduleEndMode::count);
  // A count is applied only when its text parses, so an empty text keeps the last one: after "0"
  // it stays 0 and unconfirmable, after "12" it stays 12 and confirmable. "-3" parses, is stored
  // and is refused.
  for (const auto& [text, canConfirm, count] : std::vector<std::tuple<std::string, bool, int64_t>>{
           {"0", false, 0}, {"", false, 0}, {"12", true, 12}, {"", true, 12}, {"-3", false, -3}}) {
    if (auto parsed = parseRepeatCount(text)) model.setEndCount(*parsed);
    EXPECT_EQ(model.canConfirm(), canConfirm) << text;
    EXPECT_EQ(model.endCount(), count) << text;
  }
  model.setEndCount(12);
  const auto result = model.buildResult(kNow);
  EXPECT_EQ(result.maxCount, std::optional<int64_t>(12));
  EXPECT_FALSE(result.endsOn);
}

// kNow is a Wednesday, so weekly Monday gives the 17th while a set holding Wednesday gives today.
// Monthly 31 in February falls back to the 28th, monthly 5 after the 5th waits for 5 April, and a
// timed daily rule keeps today at 08:00 though that hour has passed.
TEST(ScheduleModelTest, FirstDeadlineOfARuleIsTheFirstAllowedDayFromToday) {
  struct Case {
    std::string name;
    DateTime now;
    std::string type;
    std::vector<int64_t> days;
    bool allDay;
    DateTime expected;
  };
  const std::vector<Case> cases = {
      {"weekly Monday on a Wednesday", kNow, "weekly", {1}, true, day(2025, 3, 17)},
      {"weekly Wednesday today", kNow, "weekly", {3, 5}, true, day(2025, 3, 12)},
      {"daily is today", kNow, "daily", {}, true, day(2025, 3, 12)},
      {"yearly is today", kNow, "yearly", {}, true, day(2025, 3, 12)},
      {"monthly 31 in February", DateTime::local(2025, 2, 10, 10), "monthly", {31}, true, day(2025, 2, 28)},
      {"monthly 5 after the 5th", kNow, "monthly", {5}, true, day(2025, 4, 5)},
      {"today keeps a passed time", kNow, "daily", {}, false, DateTime::local(2025, 3, 12, 8, 0)},
      {"a time on the next Monday", kNow, "weekly", {1}, false, DateTime::local(2025, 3, 17, 8, 0)},
  };
  for (const auto& c : cases) {
    ScheduleModel model({}, c.now);
    model.setMode(ScheduleMode::repeat);
    model.chooseRepeatType(c.type);
    for (auto d : c.days) model.toggleRepeatDay(d);
    model.setAllDay(c.allDay);
    model.setTimeOfDay({8, 0});
    const auto result = model.buildResult(c.now);
    EXPECT_EQ(result.deadline, c.expected) << c.name;
    EXPECT_EQ(result.dateOnly, c.allDay) << c.name;
    EXPECT_EQ(result.repeatType, std::optional<std::string>(c.type)) << c.name;
    EXPECT_EQ(result.repeatDays.has_value(), !c.days.empty()) << c.name;
  }
}

// Days chosen out of order come back sorted; an end date gives only endsOn, and never gives
// neither end.
TEST(ScheduleModelTest, RepeatResultCarriesSortedDaysAndOneEnd) {
  ScheduleModel model({}, kNow);
  model.setMode(ScheduleMode::repeat);
  model.chooseRepeatType("monthly");
  for (int64_t d : {15, 1, 31}) model.toggleRepeatDay(d);
  model.setEndMode(ScheduleEndMode::untilDate);
  model.setEndDate(day(2025, 12, 31));
  auto result = model.buildResult(kNow);
  EXPECT_EQ(result.repeatDays, (std::optional<std::vector<int64_t>>({1, 15, 31})));
  EXPECT_EQ(result.endsOn, std::optional<DateTime>(day(2025, 12, 31)));
  EXPECT_FALSE(result.maxCount);
  model.setEndMode(ScheduleEndMode::never);
  result = model.buildResult(kNow);
  EXPECT_FALSE(result.endsOn);
  EXPECT_FALSE(result.maxCount);
  // Yearly and daily rules carry no days, even ones chosen under another kind.
  model.chooseRepeatType("yearly");
  EXPECT_FALSE(model.buildResult(kNow).repeatDays);
}

// Each mode keeps its own values: going back to one-off gives 1 May with no repeat fields, and
// repeat returns with its weekly kind and its day.
TEST(ScheduleModelTest, SwitchingModesKeepsBothModesValues) {
  ScheduleModel model({}, kNow);
  model.setOneOffDate(day(2025, 5, 1));
  model.setMode(ScheduleMode::repeat);
  model.chooseRepeatType("weekly");
  model.toggleRepeatDay(2);
  model.setMode(ScheduleMode::oneOff);
  EXPECT_EQ(model.buildResult(kNow), (ScheduleResult{day(2025, 5, 1), true, {}, {}, {}, {}}));
  model.setMode(ScheduleMode::repeat);
  EXPECT_EQ(model.repeatType(), "weekly");
  EXPECT_EQ(model.repeatDays(), (std::set<int64_t>{2}));
}

// The one-off range runs from yesterday to 1 January 2030, and dates outside it are clamped to the
// nearer end rather than refused. The end-date range starts today, and a time of 27:-4 becomes
// 23:00.
TEST(ScheduleModelTest, CalendarsKeepTheirRanges) {
  ScheduleModel model({}, kNow);
  EXPECT_EQ(model.oneOffRange().first, day(2025, 3, 11));
  EXPECT_EQ(model.oneOffRange().last, day(2030, 1, 1));
  model.setOneOffDate(day(2025, 3, 11));  // yesterday can be picked
  EXPECT_EQ(model.oneOffDate(), day(2025, 3, 11));
  model.setOneOffDate(day(2024, 12, 1));
  EXPECT_EQ(model.oneOffDate(), day(2025, 3, 11));
  model.setOneOffDate(DateTime::local(2031, 7, 7, 12));
  EXPECT_EQ(model.oneOffDate(), day(2030, 1, 1));
  EXPECT_EQ(model.endDateRange().first, day(2025, 3, 12));
  model.setEndDate(day(2025, 3, 1));
  EXPECT_EQ(model.endDate(), day(2025, 3, 12));
  model.setTimeOfDay({27, -4});
  EXPECT_EQ(model.timeOfDay(), (TimeOfDay{23, 0}));
}

// Yesterday is one calendar day back also next to a 23- or 25-hour day (86,400 s back gave
// two days back after a short day and today late on a long one).
TEST(ScheduleModelTest, YesterdayIsTheDateBeforeTodayAlsoNextToAClockChange) {
  struct Case {
    const char* zone;
    int64_t year;
    int month, day, hour, minute;
    int laterSeconds;  // added to the wall time: the second 23:30 of a day with 23:00 twice
    int yesterday;     // day of the month expected (same month in every case)
  };
  for (const Case& c : {Case{"Europe/Berlin", 2025, 3, 31, 0, 30, 0, 30},        // after a 23-hour day
                        Case{"Europe/Berlin", 2025, 10, 26, 23, 30, 0, 25},      // late on a 25-hour day
                        Case{"America/New_York", 2026, 3, 9, 0, 30, 0, 8},
                        Case{"America/New_York", 2026, 11, 1, 23, 30, 0, 31},
                        Case{"America/Santiago", 2025, 4, 5, 23, 30, 3600, 4},   // 23:00-24:00 twice
                        Case{"America/Santiago", 2025, 9, 8, 0, 30, 0, 7},       // 7 Sep starts at 01:00
                        Case{"UTC", 2025, 3, 1, 0, 0, 0, 28}}) {
    testing::ScopedEnv zone("TZ", c.zone);
    // laterSeconds is added to the instant rather than to the wall fields, so 3600 in the Santiago
    // case reaches the second 23:30 of a day on which 23:00 to 24:00 comes twice.
    const DateTime now =
        DateTime::localFromInstant(DateTime::local(c.year, c.month, c.day, c.hour, c.minute).instant() +
                                   std::chrono::seconds(c.laterSeconds));
    // A yesterday above today's day number belongs to the month before: 1 March in UTC gives 28
    // February.
    const int expectedMonth = c.yesterday > c.day ? c.month - 1 : c.month;
    const DateTime expected = DateTime::local(c.year, expectedMonth, c.yesterday);
    EXPECT_EQ(firstSelectableDay(now), expected) << c.zone << " " << now.toString();
    EXPECT_EQ(ScheduleModel({}, now).oneOffRange().first, expected) << c.zone << " " << now.toString();
  }
}

// Steps on the one-off calendar: a positive month pages forward, a negative one back, and a
// day is a pick in the month shown (one outside the range or the month is refused).
struct CalendarStep {
  int months;
  int pick;
};

// Paging moves only the shown month; the chosen day is marked only while its month is shown, so 31
// March paged to April marks 0 and keeps 31 March. A pick sets the date within the shown month.
// Paging stops at the months of the range's first and last days, and picks outside the range are
// ignored.
TEST(ScheduleModelTest, PagingKeepsTheChosenDayAndAPickStaysInTheShownMonth) {
  struct Case {
    std::string name;
    DateTime given;
    std::vector<CalendarStep> steps;
    int64_t shownYear;
    int shownMonth;
    int marked;
    DateTime chosen;
  };
  const std::vector<Case> cases = {
      {"31 March, next month", day(2025, 3, 31), {{1, 0}}, 2025, 4, 0, day(2025, 3, 31)},
      {"31 March, next and back", day(2025, 3, 31), {{1, 0}, {-1, 0}}, 2025, 3, 31, day(2025, 3, 31)},
      {"31 March, back to February", day(2026, 3, 31), {{-1, 0}}, 2026, 2, 0, day(2026, 3, 31)},
      {"31 March, a pick of the 15th in April", day(2025, 3, 31), {{1, 15}}, 2025, 4, 15, day(2025, 4, 15)},
      {"30 May, February has no 30th", day(2026, 5, 30), {{-3, 30}}, 2026, 2, 0, day(2026, 5, 30)},
      {"29 February, a year on", day(2028, 2, 29), {{12, 0}}, 2029, 2, 0, day(2028, 2, 29)},
      {"31 December, next month", day(2025, 12, 31), {{1, 0}}, 2026, 1, 0, day(2025, 12, 31)},
      {"paging stops at the first day's month", day(2025, 3, 12), {{-3, 0}}, 2025, 3, 12, day(2025, 3, 12)},
      {"a pick before the first day changes nothing", day(2025, 3, 12), {{0, 10}}, 2025, 3, 12, day(2025, 3, 12)},
      {"paging stops at the last day's month", day(2029, 12, 20), {{2, 0}}, 2030, 1, 0, day(2029, 12, 20)},
      {"a pick after the last day changes nothing", day(2029, 12, 20), {{1, 5}}, 2030, 1, 0, day(2029, 12, 20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScheduleModel model({true, c.given, true}, kNow);
    MonthCalendarModel& calendar = model.oneOffCalendar();
    for (const CalendarStep& step : c.steps) {
      // The month number may run past 12: from December, +1 asks for month 13 and shows January of
      // the next year; from February 2028, +12 shows February 2029.
      calendar.page(calendar.shownYear(), calendar.shownMonth() + step.months);
      // A pick of 0 means no pick, only paging.
      if (step.pick) calendar.pick(step.pick);
    }
    EXPECT_EQ(calendar.shownYear(), c.shownYear);
    EXPECT_EQ(calendar.shownMonth(), c.shownMonth);
    EXPECT_EQ(calendar.markedDay(), c.marked);
    EXPECT_EQ(model.oneOffDate(), c.chosen);
    EXPECT_EQ(model.buildResult(kNow).deadline, c.chosen);
  }
}

// One year on from 29 February is 1 March, and the time of day is dropped.
TEST(ScheduleModelTest, OneYearFromTodayRollsOverLeapDays) {
  EXPECT_EQ(oneYearFromToday(DateTime::local(2024, 2, 29, 18)), day(2025, 3, 1));
  EXPECT_EQ(oneYearFromToday(DateTime::local(2025, 12, 31, 23, 59)), day(2026, 12, 31));
}

// Surrounding spaces, one sign and a 0x or 0X hex prefix are accepted. Trailing text, inner
// spaces, a lone sign or prefix, fractions, full-width digits and values beyond int64 are refused,
// while the int64 limits themselves parse.
TEST(ScheduleModelTest, CountTextParsesOnlyWholeNumbers) {
  const std::vector<std::pair<std::string, std::optional<int64_t>>> cases = {
      {"12", 12}, {" 12 ", 12}, {"+3", 3}, {"-1", -1}, {"0", 0}, {"0x1F", 31}, {"0X1f", 31},
      {"-0x10", -16}, {"12abc", std::nullopt}, {"", std::nullopt}, {"   ", std::nullopt},
      {"99999999999999999999", std::nullopt}, {"-", std::nullopt}, {"0x", std::nullopt},
      {"1 2", std::nullopt}, {"+-1", std::nullopt}, {"1.0", std::nullopt}, {"１２", std::nullopt},
      {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parseRepeatCount(text), expected) << "\"" << text << "\"";
}

}  // namespace
}  // namespace kelvara
