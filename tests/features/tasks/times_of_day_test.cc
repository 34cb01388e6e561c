// Every place that shows a time of day writes it through the one formatter: the 24-hour clock
// gives exactly "HH:mm" in both languages, the 12-hour clock "9:00 AM" / "上午9:00". The default
// reminder hours of Preferences are in settings_choices_test (their header cannot be included
// beside the reminder row's).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/data/models/app_settings.h"
#include "app/features/history/charts/rank_tile.h"
#include "app/features/history/detail/detail_model.h"
#include "app/features/tasks/reminder_model.h"
#include "app/features/tasks/schedule_model.h"
#include "app/features/tasks/task_edit_model.h"
#include "app/features/tasks/task_list_model.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_formatting.h"
#include "tests/features/history/history_test_rows.h"
#include "tests/support/fake_time.h"

namespace kelvara {
namespace {

using testing::localInstant;
using testing::workSession;

// Tuesday 16 December 2025, 08:00 local.
const DateTime kNow = DateTime::local(2025, 12, 16, 8, 0);

TaskRow todoDue(std::optional<int64_t> minuteOfDay, std::optional<Instant> reminder) {
  TaskRow row;
  row.id = row.title = "t";
  row.dueDate = "2025-12-16";
  row.dueTime = minuteOfDay;
  row.reminderAt = reminder;
  return row;
}

// Sets neither `dueDate` nor `dueTime`, so only the reminder instant and the `kNow` passed beside
// it decide whether a date is written in front of the time.
TaskRow withoutDeadline(Instant reminder) {
  TaskRow row;
  row.id = row.title = "t";
  row.reminderAt = reminder;
  return row;
}

// Joins the labels with ", ", putting the separator only before the second and later items: three
// items give "a, b, c", and an empty list gives "".
std::string labels(const std::vector<ReminderItem>& items) {
  std::string text;
  for (const auto& item : items) text += (text.empty() ? "" : ", ") + item.label;
  return text;
}

// Passes the deadline and repeat type through a fresh TaskEditModel, the way the edit sheet
// applies a picked schedule, and reads back its summary. An empty summary becomes "(none)", so a
// missing text fails the comparison instead of being dereferenced.
std::string summaryOf(DateTime deadline, std::optional<std::string> repeatType, const AppLocalizations& strings,
                      const ClockStyle& clock) {
  ScheduleResult schedule{deadline, false, std::move(repeatType)};
  TaskEditModel model({}, kNow);
  model.applySchedule(schedule, AppSettings{});
  return model.scheduleSummary(strings, clock).value_or("(none)");
}

// A work session from 21:05 to 21:30 on kNow's day. The session row and the pomodoro detail both
// use it, so both must show the same range.
PomodoroSession eveningSession() {
  PomodoroSession session = workSession("s", localInstant(2025, 12, 16, 21, 5));
  session.endedAt = localInstant(2025, 12, 16, 21, 30);
  return session;
}

// One place in the app: `text` builds its time string from the strings and the clock style, and
// the four fields hold the exact strings expected for each combination.
struct Place {
  const char* name;
  std::function<std::string(const AppLocalizations&, const ClockStyle&)> text;
  // English 24-hour, English 12-hour, Chinese 24-hour, Chinese 12-hour.
  const char* en24;
  const char* en12;
  const char* zh24;
  const char* zh12;
};

TEST(TimesOfDayTest, EveryPlaceFollowsTheTwelveHourSwitchInBothLanguages) {
  const std::vector<Place> places = {
      {"todo tab: deadline",
       [](const auto&, const auto& clock) { return *taskDueText(todoDue(16 * 60 + 52, std::nullopt), clock); },
       "12/16 16:52", "12/16 4:52 PM", "12/16 16:52", "12/16 下午4:52"},
      {"todo tab: reminder on the deadline's day",
       [](const auto& s, const auto& clock) {
         // The reminder at 16:22 falls on the same date as the 17:00 deadline, so the text starts
         // with the same-day word and gives no date.
         return *taskReminderText(s, clock, todoDue(17 * 60, localInstant(2025, 12, 16, 16, 22)), kNow);
       },
       "Same day 16:22", "Same day 4:22 PM", "当天 16:22", "当天 下午4:22"},
      {"todo tab: reminder today without a deadline",
       [](const auto& s, const auto& clock) {
         // A reminder today (09:05 on kNow's day) without a deadline shows the time alone; in the
         // 24-hour clock its hour keeps the leading zero.
         return *taskReminderText(s, clock, withoutDeadline(localInstant(2025, 12, 16, 9, 5)), kNow);
       },
       "09:05", "9:05 AM", "09:05", "上午9:05"},
      {"todo tab: reminder on another day",
       [](const auto& s, const auto& clock) {
         // Four days after kNow the month and day come first; hour 0 reads 00:15 in the 24-hour
         // clock and 12:15 AM in the 12-hour one.
         return *taskReminderText(s, clock, withoutDeadline(localInstant(2025, 12, 20, 0, 15)), kNow);
       },
       "12/20 00:15", "12/20 12:15 AM", "12/20 00:15", "12/20 上午12:15"},
      {"edit sheet: one-off schedule",
       [](const auto& s, const auto& clock) {
         return summaryOf(DateTime::local(2025, 12, 16, 16, 52), std::nullopt, s, clock);
       },
       "12/16 16:52", "12/16 4:52 PM", "12/16 16:52", "12/16 下午4:52"},
      {"edit sheet: repeating schedule",
       [](const auto& s, const auto& clock) {
         // The first time of a daily series, 07:05 the next morning: the summary gives the repeat
         // word and then the time, with no date.
         return summaryOf(DateTime::local(2025, 12, 17, 7, 5), "daily", s, clock);
       },
       "Daily 07:05", "Daily 7:05 AM", "每天 07:05", "每天 上午7:05"},
      {"reminder row: hours of a whole-day deadline, an unlisted one last",
       [](const auto& s, const auto& clock) {
         // For the whole-day deadline on 12/20 the expected list is the fixed hours 09:00, 12:00,
         // 18:00 and 21:00, and then the reminder already set at 07:00 on 12/19, which is not
         // among them, last.
         return labels(reminderFormFor(s, clock, DateTime::local(2025, 12, 20), true,
                                       DateTime::local(2025, 12, 19, 7))
                           .secondItems);
       },
       "09:00, 12:00, 18:00, 21:00, 07:00", "9:00 AM, 12:00 PM, 6:00 PM, 9:00 PM, 7:00 AM",
       "09:00, 12:00, 18:00, 21:00, 07:00", "上午9:00, 下午12:00, 下午6:00, 下午9:00, 上午7:00"},
      {"reminder row: the set reminder without a deadline",
       [](const auto& s, const auto& clock) {
         // Without a deadline the second day item carries the set reminder, with its date written
         // before the time.
         return reminderFormFor(s, clock, std::nullopt, false, DateTime::local(2025, 12, 20, 13, 45)).dayItems[1].label;
       },
       "12/20 13:45", "12/20 1:45 PM", "12/20 13:45", "12/20 下午1:45"},
      {"reminder row: a custom reminder",
       [](const auto& s, const auto& clock) {
         return reminderFormFor(s, clock, DateTime::local(2025, 12, 20, 10), false,
                                DateTime::local(2025, 12, 20, 11, 30))
             .customText;
       },
       "12/20 11:30", "12/20 11:30 AM", "12/20 11:30", "12/20 上午11:30"},
      {"schedule sheet: time row",
       [](const auto&, const auto& clock) { return formatTimeOfDay(clock, TimeOfDay{9, 0}); }, "09:00", "9:00 AM",
       "09:00", "上午9:00"},
      {"warehouse: top todos",
       [](const auto& s, const auto& clock) {
         RankRow row;
         row.rank = 1;
         row.createdAt = localInstant(2025, 12, 16, 16, 52);
         return rankStatusLine(s, clock, row);
       },
       "○ Open  ·  Added 12/16 16:52", "○ Open  ·  Added 12/16 4:52 PM", "○ 未完成  ·  添加 12/16 16:52",
       "○ 未完成  ·  添加 12/16 下午4:52"},
      {"detail sheet: session row",
       [](const auto&, const auto& clock) { return sessionRowTime(eveningSession(), clock); }, "21:05-21:30",
       "9:05 PM-9:30 PM", "21:05-21:30", "下午9:05-下午9:30"},
      {"detail sheet: todo row",
       [](const auto&, const auto& clock) { return clockText(localInstant(2025, 12, 16, 0, 40), clock); }, "00:40",
       "12:40 AM", "00:40", "上午12:40"},
      {"pomodoro detail: time",
       [](const auto& s, const auto& clock) {
         // The first value of the first row: the full date, then the session's range. The Chinese
         // text puts the year first.
         return pomodoroDetailRows(s, clock, eveningSession(), {}, std::nullopt).at(0).value.at(0).text;
       },
       "12/16/2025 21:05 – 21:30", "12/16/2025 9:05 PM – 9:30 PM", "2025/12/16 21:05 – 21:30",
       "2025/12/16 下午9:05 – 下午9:30"},
  };
  // Each language's strings are loaded once and shared by every place.
  const auto en = appStringsFor("en");
  const auto zh = appStringsFor("zh");
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    // Each place runs four times; the second field of ClockStyle picks the 12-hour clock, and its
    // locale matches the strings passed beside it.
    EXPECT_EQ(place.text(*en, ClockStyle{"en", false}), place.en24);
    EXPECT_EQ(place.text(*en, ClockStyle{"en", true}), place.en12);
    EXPECT_EQ(place.text(*zh, ClockStyle{"zh", false}), place.zh24);
    EXPECT_EQ(place.text(*zh, ClockStyle{"zh", true}), place.zh12);
  }
}

}  // namespace
}  // namespace kelvara
