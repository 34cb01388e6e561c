/*
 * Checks the reminder model that turns a deadline, its whole-day flag and a stored reminder into
 * menu choices, and choices back into a reminder. reminderFormFor reads a reminder as a day count
 * plus a second value (an hour for whole-day deadlines, minutes of lead for timed ones), or as
 * custom text when no choice fits. reminderWithDays and reminderWithSecond each change one half
 * and keep the other, and presetReminder builds the default from AppSettings. Day counts are local
 * calendar days, so several tests pin TZ with ScopedEnv and step over clock changes.
 */
#include "app/features/tasks/reminder_model.h"

#include <gtest/gtest.h>

#include <string>

#include "app/data/models/app_settings.h"
#include "app/l10n/app_localizations_en.h"
#include "app/l10n/app_localizations_zh.h"
#include "tests/data/models/models_test_support.h"

namespace kelvara {
namespace {

using testing::ScopedEnv;

// Both localizations are built once and shared by every test, so labels can be checked in English
// and Chinese.
const AppLocalizationsEn kEn;
const AppLocalizationsZh kZh;

// All dates fall in 2025, in whatever zone is set when at() runs; hour and minute default to
// midnight.
DateTime at(int m, int d, int h = 0, int min = 0) { return DateTime::local(2025, m, d, h, min); }

// Reduces a choice list to its values so a whole list can be compared in one EXPECT_EQ.
std::vector<int64_t> values(const std::vector<ReminderItem>& items) {
  std::vector<int64_t> out;
  for (const auto& item : items) out.push_back(item.value);
  return out;
}

// The fixed day values are -1 (No reminder), 0, 1, 7 and -2 (Custom…); any other count is custom
// and goes in just before -2, as 3 does here with the label "3 days before".
TEST(ReminderModelTest, DayValuesAndCustomDays) {
  for (int64_t d : {-2, -1, 0, 1, 7}) EXPECT_FALSE(isCustomReminderDays(d)) << d;
  for (int64_t d : {2, 3, 6, 8, 30}) EXPECT_TRUE(isCustomReminderDays(d)) << d;
  EXPECT_EQ(values(reminderDayItems(kEn, -1)), (std::vector<int64_t>{-1, 0, 1, 7, -2}));
  const auto withThree = reminderDayItems(kEn, 3);
  EXPECT_EQ(values(withThree), (std::vector<int64_t>{-1, 0, 1, 7, 3, -2}));
  EXPECT_EQ(withThree[4].label, "3 days before");
  EXPECT_EQ(withThree[0].label, "No reminder");
  EXPECT_EQ(withThree[5].label, "Custom…");
}

// Counts local midnights crossed, not 24-hour spans: 23:59 on the 19th to 00:01 on the 20th is 1,
// 09:00 on the 13th to 10:00 on the 20th is 7, and a reminder after the deadline gives -1.
TEST(ReminderModelTest, DaysBetweenCountsLocalMidnights) {
  struct Case {
    DateTime reminder, deadline;
    int64_t days;
  };
  const Case cases[] = {
      {at(3, 20, 18), at(3, 20), 0},
      {at(3, 19, 23, 59), at(3, 20, 0, 1), 1},
      {at(3, 13, 9), at(3, 20, 10), 7},
      {at(3, 21, 9), at(3, 20), -1},
  };
  for (const auto& c : cases) EXPECT_EQ(reminderDaysBetween(c.reminder, c.deadline), c.days) << c.reminder.toString();
}

// Each case names the expected kind, the chosen day and second, and both value lists. Second
// values are hours for whole-day deadlines and minutes of lead for timed ones. For the whole-day
// deadline of 20 March with 07:00 on the 18th, the count is 2, so 2 joins the days before -2, and
// 7 is appended after the fixed hours 9, 12, 18, 21.
TEST(ReminderModelTest, FormsForTheDeadlineAndTheReminder) {
  struct Case {
    std::string name;
    std::optional<DateTime> deadline;
    bool wholeDay;
    std::optional<DateTime> reminder;
    ReminderFormKind kind;
    int64_t day;
    std::vector<int64_t> days;
    std::vector<int64_t> seconds;
    std::optional<int64_t> second;
    std::string customText;
  };
  // Custom forms: 09:50 before a 10:00 deadline is a 10-minute lead, which is none of 0, 15, 30,
  // 60, 120; 09:30 the day before a whole-day deadline is not on a fixed hour; a reminder after
  // its deadline is custom too.
  const std::vector<Case> cases = {
      {"no deadline, no reminder", std::nullopt, false, std::nullopt, ReminderFormKind::noDeadline, -1, {-1, -2}, {},
       std::nullopt, ""},
      {"no deadline, a reminder", std::nullopt, false, at(4, 2, 8, 5), ReminderFormKind::noDeadline, 0, {-1, 0, -2}, {},
       std::nullopt, ""},
      {"whole day, none", at(3, 20), true, std::nullopt, ReminderFormKind::dateOnly, -1, {-1, 0, 1, 7, -2}, {},
       std::nullopt, ""},
      {"whole day, same day 18:00", at(3, 20), true, at(3, 20, 18), ReminderFormKind::dateOnly, 0, {-1, 0, 1, 7, -2},
       {9, 12, 18, 21}, 18, ""},
      {"whole day, 09:30 the day before", at(3, 20), true, at(3, 19, 9, 30), ReminderFormKind::custom, -1, {}, {},
       std::nullopt, "03/19 09:30"},
      {"whole day, the day after", at(3, 20), true, at(3, 21, 9), ReminderFormKind::custom, -1, {}, {}, std::nullopt,
       "03/21 09:00"},
      {"whole day, 3 days before at 12:00", at(3, 20), true, at(3, 17, 12), ReminderFormKind::dateOnly, 3,
       {-1, 0, 1, 7, 3, -2}, {9, 12, 18, 21}, 12, ""},
      {"whole day, 07:00 two days before", at(3, 20), true, at(3, 18, 7), ReminderFormKind::dateOnly, 2,
       {-1, 0, 1, 7, 2, -2}, {9, 12, 18, 21, 7}, 7, ""},
      {"timed, none", at(3, 20, 10), false, std::nullopt, ReminderFormKind::timed, -1, {-1, 0, 1, 7, -2}, {},
       std::nullopt, ""},
      {"timed 10:00, 09:45", at(3, 20, 10), false, at(3, 20, 9, 45), ReminderFormKind::timed, 0, {-1, 0, 1, 7, -2},
       {0, 15, 30, 60, 120}, 15, ""},
      {"timed 10:00, a week and 2 h before", at(3, 20, 10), false, at(3, 13, 8), ReminderFormKind::timed, 7,
       {-1, 0, 1, 7, -2}, {0, 15, 30, 60, 120}, 120, ""},
      {"timed 10:00, 09:50", at(3, 20, 10), false, at(3, 20, 9, 50), ReminderFormKind::custom, -1, {}, {},
       std::nullopt, "03/20 09:50"},
      {"timed 00:10, 23:50 the day before", at(3, 20, 0, 10), false, at(3, 19, 23, 50), ReminderFormKind::custom, -1,
       {}, {}, std::nullopt, "03/19 23:50"},
      {"timed, after the deadline", at(3, 20, 10), false, at(3, 20, 10, 15), ReminderFormKind::custom, -1, {}, {},
       std::nullopt, "03/20 10:15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ReminderForm form = reminderFormFor(kEn, ClockStyle{"en"}, c.deadline, c.wholeDay, c.reminder);
    EXPECT_EQ(form.kind, c.kind);
    EXPECT_EQ(form.customText, c.customText);
    // A custom form is checked only for its text, so the list checks are skipped.
    if (c.kind == ReminderFormKind::custom) continue;
    EXPECT_EQ(form.selectedDay, c.day);
    EXPECT_EQ(values(form.dayItems), c.days);
    EXPECT_EQ(values(form.secondItems), c.seconds);
    EXPECT_EQ(form.selectedSecond, c.second);
  }
  // Without a deadline the 0 entry stands for the set reminder and is labelled with its date and
  // time.
  const ReminderForm set = reminderFormFor(kEn, ClockStyle{"en"}, std::nullopt, false, at(4, 2, 8, 5));
  EXPECT_EQ(set.dayItems[1].label, "04/02 08:05");
  // An hour outside the fixed list is appended, so 07:00 comes last and 09:00 stays first.
  const ReminderForm hours = reminderFormFor(kEn, ClockStyle{"en"}, at(3, 20), true, at(3, 18, 7));
  EXPECT_EQ(hours.secondItems.back().label, "07:00");
  EXPECT_EQ(hours.secondItems.front().label, "09:00");
  // The second menu's placeholder follows the deadline: "At" (时刻) for whole-day, "Lead" (提前) for
  // timed.
  EXPECT_EQ(reminderFormFor(kEn, ClockStyle{"en"}, at(3, 20), true, std::nullopt).secondPlaceholder, "At");
  EXPECT_EQ(reminderFormFor(kZh, ClockStyle{"zh"}, at(3, 20), true, std::nullopt).secondPlaceholder, "时刻");
  EXPECT_EQ(reminderFormFor(kEn, ClockStyle{"en"}, at(3, 20, 10), false, std::nullopt).secondPlaceholder, "Lead");
  EXPECT_EQ(reminderFormFor(kZh, ClockStyle{"zh"}, at(3, 20, 10), false, std::nullopt).secondPlaceholder, "提前");
  const ReminderForm minutes = reminderFormFor(kZh, ClockStyle{"zh"}, at(3, 20, 10), false, at(3, 20, 9, 45));
  EXPECT_EQ(minutes.secondItems[1].label, "提前 15 分钟");
  EXPECT_EQ(minutes.dayItems[1].label, "当天");
}

// With no reminder, a first days choice on a timed deadline also takes a 30-minute lead (10:00 on
// the 20th and 1 day gives 09:30 on the 19th); on a whole-day deadline it lands at 09:00. -1
// clears the reminder and -2 returns it unchanged.
TEST(ReminderModelTest, ChoicesMoveTheReminder) {
  struct Case {
    std::string name;
    DateTime deadline;
    bool wholeDay;
    std::optional<DateTime> reminder;
    bool days;  // a days choice, else hour or minutes
    int64_t value;
    std::optional<DateTime> expected;
  };
  const std::vector<Case> cases = {
      {"timed, first choice 1 day: 24 h 30 min before", at(3, 20, 10), false, std::nullopt, true, 1,
       at(3, 20, 10).plusDays(-1).plusSeconds(-30 * 60)},
      {"timed, days keep the minutes", at(3, 20, 10), false, at(3, 20, 9, 45), true, 7, at(3, 13, 9, 45)},
      {"timed, minutes keep the days", at(3, 20, 10), false, at(3, 19, 9, 45), false, 60, at(3, 19, 9)},
      {"timed, no reminder clears", at(3, 20, 10), false, at(3, 19, 9, 45), true, -1, std::nullopt},
      {"whole day, first choice lands at 09:00", at(3, 20), true, std::nullopt, true, 1, at(3, 19, 9)},
      {"whole day, days keep the hour", at(3, 20), true, at(3, 20, 18), true, 7, at(3, 13, 18)},
      {"whole day, hour keeps the days", at(3, 20), true, at(3, 18, 9), false, 21, at(3, 18, 21)},
      {"custom changes nothing", at(3, 20), true, at(3, 18, 9), true, -2, at(3, 18, 9)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // reminderWithDays takes a day value, reminderWithSecond an hour or a lead; each keeps the
    // half it does not set from the current reminder.
    const auto result = c.days ? reminderWithDays(c.deadline, c.wholeDay, c.reminder, c.value)
                               : reminderWithSecond(c.deadline, c.wholeDay, c.reminder, c.value);
    ASSERT_EQ(result.has_value(), c.expected.has_value());
    if (result) EXPECT_EQ(result->instant(), c.expected->instant());
  }
}

// Default AppSettings give 09:00 on the day for whole-day deadlines and 09:30 (30 minutes before,
// same day) for a 10:00 deadline; a days-before of -1 turns that kind's preset off, and no
// deadline gives none. With 1 day and 15 minutes, 10:00 on the 20th gives 09:45 on the 19th.
TEST(ReminderModelTest, DefaultReminderFromTheSettings) {
  AppSettings defaults;
  EXPECT_EQ(presetReminder(at(3, 20), true, defaults)->instant(), at(3, 20, 9).instant());
  EXPECT_EQ(presetReminder(at(3, 20, 10), false, defaults)->instant(), at(3, 20, 9, 30).instant());
  EXPECT_FALSE(presetReminder(std::nullopt, false, defaults));
  AppSettings custom;
  custom.dateOnlyReminderDaysBefore = 2;
  custom.dateOnlyReminderHour = 20;
  custom.timeReminderDaysBefore = -1;
  EXPECT_EQ(presetReminder(at(3, 20), true, custom)->instant(), at(3, 18, 20).instant());
  EXPECT_FALSE(presetReminder(at(3, 20, 10), false, custom));
  custom.dateOnlyReminderDaysBefore = -1;
  custom.timeReminderDaysBefore = 1;
  custom.timeReminderMinutesBefore = 15;
  EXPECT_FALSE(presetReminder(at(3, 20), true, custom));
  EXPECT_EQ(presetReminder(at(3, 20, 10), false, custom)->instant(), at(3, 19, 9, 45).instant());
}

// Over the clock changes in Berlin (30 March 2025 has 23 hours, 26 October 25) days are
// calendar days at the same wall-clock time, and minutes elapsed time after the day step.
TEST(ReminderModelTest, DaysAreCalendarDaysOverAClockChange) {
  // TZ stays Berlin while tz lives, so every at() below builds Berlin local times.
  ScopedEnv tz("TZ", "Europe/Berlin");
  struct Case {
    const char* what;
    DateTime deadline;
    bool wholeDay;
    int64_t days;
    DateTime expected;
    int64_t minutes;  // what the form reads back (timed)
  };
  const Case cases[] = {
      {"whole day 31 March, 1 day before", at(3, 31), true, 1, at(3, 30, 9), 0},
      {"whole day 3 April, 1 week before", at(4, 3), true, 7, at(3, 27, 9), 0},
      {"whole day 27 October, 1 day before", at(10, 27), true, 1, at(10, 26, 9), 0},
      {"timed 30 March 10:00, 1 day and 30 min before", at(3, 30, 10), false, 1, at(3, 29, 9, 30), 30},
      {"timed 31 March 01:00, 1 day and 30 min before", at(3, 31, 1), false, 1, at(3, 30, 0, 30), 30},
      {"timed 27 October 10:00, 1 day and 30 min before", at(10, 27, 10), false, 1, at(10, 26, 9, 30), 30},
  };
  // Each case goes out through reminderWithDays and comes back through reminderDaysBetween and
  // reminderFormFor; the day count must survive, and the second must read back as 09:00 or as a
  // 30-minute lead.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto reminder = reminderWithDays(c.deadline, c.wholeDay, std::nullopt, c.days);
    ASSERT_TRUE(reminder);
    EXPECT_EQ(*reminder, c.expected);
    EXPECT_EQ(reminderDaysBetween(*reminder, c.deadline), c.days);
    const ReminderForm form = reminderFormFor(kEn, ClockStyle{"en"}, c.deadline, c.wholeDay, reminder);
    EXPECT_EQ(form.kind, c.wholeDay ? ReminderFormKind::dateOnly : ReminderFormKind::timed);
    EXPECT_EQ(form.selectedDay, c.days);
    EXPECT_EQ(form.selectedSecond, c.wholeDay ? 9 : c.minutes);
  }
  // The 23-hour day between the midnights of 30 and 31 March is one day.
  EXPECT_EQ(reminderDaysBetween(at(3, 30, 9), at(3, 31)), 1);
  EXPECT_EQ(reminderDaysBetween(at(10, 26, 23), at(10, 27)), 1);
  // A stored reminder 23 hours before a timed deadline, over the change: "1 day before".
  const ReminderForm stored = reminderFormFor(kEn, ClockStyle{"en"}, at(3, 31, 10), false, at(3, 30, 10));
  // Though only 23 hours have passed, the same wall-clock time one day back reads as 1 day with a
  // zero-minute lead.
  EXPECT_EQ(stored.kind, ReminderFormKind::timed);
  EXPECT_EQ(stored.selectedDay, 1);
  EXPECT_EQ(stored.selectedSecond, 0);
  // Choosing the minutes keeps the calendar day, and the defaults step the same way.
  EXPECT_EQ(*reminderWithSecond(at(3, 31, 10), false, at(3, 30, 10), 60), at(3, 30, 9));
  AppSettings dayBefore;
  dayBefore.dateOnlyReminderDaysBefore = 1;
  dayBefore.timeReminderDaysBefore = 1;
  EXPECT_EQ(*presetReminder(at(3, 31), true, dayBefore), at(3, 30, 9));
  EXPECT_EQ(*presetReminder(at(3, 30, 10), false, dayBefore), at(3, 29, 9, 30));
}

// Every timed preset reads back as the preset it was, also when its minutes reach back over
// midnight ("same day, 1 h" before 00:30 is 23:30 the date before) and next to a clock change;
// choosing the other half afterwards keeps the first.
TEST(ReminderModelTest, TimedPresetsReadBackAsMadeAlsoOverMidnight) {
  struct Deadline {
    const char* zone;  // nullptr: the zone the test runs in
    int month, day, hour, minute;
  };
  const Deadline deadlines[] = {{nullptr, 3, 12, 0, 30}, {nullptr, 3, 12, 0, 0},  {nullptr, 3, 12, 1, 59},
                                {nullptr, 3, 12, 10, 0}, {"Europe/Berlin", 3, 31, 0, 30},
                                {"Europe/Berlin", 3, 30, 0, 30}, {"Europe/Berlin", 10, 27, 0, 30},
                                {"Europe/Berlin", 10, 26, 1, 0}, {"America/Santiago", 9, 8, 0, 30}};
  for (const Deadline& d : deadlines) {
    // The TZ override lives only for this deadline's iteration; deadlines without a zone leave the
    // current zone as it is.
    std::optional<ScopedEnv> zone;
    if (d.zone) zone.emplace("TZ", d.zone);
    const DateTime deadline = at(d.month, d.day, d.hour, d.minute);
    // Every pairing of the fixed days 0, 1, 7 with the fixed leads 0, 15, 30, 60, 120 is built
    // days first, then minutes, the order a user picks them in.
    for (int64_t days : {0, 1, 7}) {
      for (int64_t minutes : {0, 15, 30, 60, 120}) {
        SCOPED_TRACE(deadline.toString() + " " + std::to_string(days) + " d " + std::to_string(minutes) + " min");
        const auto byDays = reminderWithDays(deadline, false, std::nullopt, days);
        ASSERT_TRUE(byDays);
        const auto reminder = reminderWithSecond(deadline, false, byDays, minutes);
        ASSERT_TRUE(reminder);
        const ReminderForm form = reminderFormFor(kEn, ClockStyle{"en"}, deadline, false, reminder);
        EXPECT_EQ(form.kind, ReminderFormKind::timed);
        EXPECT_EQ(form.selectedDay, days);
        EXPECT_EQ(form.selectedSecond, minutes);
        // The days again keep the minutes; the minutes again keep the days.
        EXPECT_EQ(reminderWithDays(deadline, false, reminder, days), reminder);
        EXPECT_EQ(reminderWithSecond(deadline, false, reminder, minutes), reminder);
      }
    }
  }
  // The case by the numbers: 00:30, same day, 1 h.
  const DateTime deadline = at(3, 12, 0, 30);
  // 0 days puts the reminder at 00:30 on the 12th, and a 60-minute lead moves it to 23:30 on the
  // 11th. Choosing 1 day afterwards steps the deadline back to 00:30 on the 11th and keeps the 60
  // minutes, giving 23:30 on the 10th.
  const auto reminder = reminderWithSecond(deadline, false, reminderWithDays(deadline, false, std::nullopt, 0), 60);
  EXPECT_EQ(*reminder, at(3, 11, 23, 30));
  EXPECT_EQ(reminderWithDays(deadline, false, reminder, 1), at(3, 10, 23, 30));
}

}  // namespace
}  // namespace kelvara
