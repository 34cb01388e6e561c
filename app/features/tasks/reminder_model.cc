/*
 * Turns a deadline, its whole-day flag and its reminder into the ReminderForm the editor shows,
 * and turns the editor's picks back into reminder instants. Whole-day deadlines offer days before
 * at a full hour, and timed ones offer days before plus minutes of lead. A reminder that neither
 * shape can express is shown as a custom summary. Day steps go by local calendar dates and keep
 * the wall-clock time, while lead minutes count as elapsed time; timedOffsetOf reads a timed
 * reminder back into those two parts.
 */
#include "app/features/tasks/reminder_model.h"

#include <array>
#include <chrono>
#include <cstdio>

#include "app/data/models/app_settings.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_extras.h"
#include "app/l10n/app_localizations_zh.h"

namespace kelvara {
namespace {

// The hours offered for a whole-day deadline; a reminder at another full hour is added as an extra
// item.
constexpr std::array<int64_t, 4> kHours = {9, 12, 18, 21};
// The lead times offered for a timed deadline, in minutes; a reminder whose lead is not among
// these is shown as custom.
constexpr std::array<int64_t, 5> kMinutesBefore = {0, 15, 30, 60, 120};

std::string twoDigits(int64_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", static_cast<int>(value));
  return text;
}

// The deadline's wall-clock time `days` calendar days earlier: across a daylight-saving
// change "1 day before" is still the date before, at the same time.
DateTime daysBefore(const DateTime& deadline, int64_t days) { return deadline.toLocal().plusCalendarDays(-days); }

// The local date `days` calendar days before the deadline's, at `hour`:00.
DateTime dayBeforeAtHour(const DateTime& deadline, int64_t days, int64_t hour) {
  const DateTime day = daysBefore(deadline, days);
  // Only the date is taken from the shifted deadline; the time becomes hour:00 local.
  return DateTime::local(day.year(), day.month(), day.day(), hour, 0);
}

// The day step first, then the minutes as elapsed time.
DateTime beforeTimed(const DateTime& deadline, int64_t days, int64_t minutes) {
  // Example: a deadline at 10:00 with 1 day and 30 minutes gives 09:30 on the date before.
  return daysBefore(deadline, days).plusSeconds(-minutes * 60);
}

std::string minutesLabel(const AppLocalizations& strings, int64_t minutes) {
  switch (minutes) {
    case 0: return strings.reminderMinutes0();
    case 15: return strings.reminderMinutes15();
    case 30: return strings.reminderMinutes30();
    case 60: return strings.reminderMinutes60();
    // Only called with values from kMinutesBefore, so the default arm serves 120.
    default: return strings.reminderMinutes120();
  }
}

// Minutes from the reminder to the deadline `days` calendar days earlier, truncated toward zero.
int64_t minutesBefore(const DateTime& deadline, int64_t days, const DateTime& reminder) {
  const auto span = daysBefore(deadline, days).instant() - reminder.instant();
  return std::chrono::duration_cast<std::chrono::minutes>(span).count();
}

// A timed reminder read back as the day step and minutes it was made of (beforeTimed): the
// most days that leave the minutes not negative. The minutes may reach back over midnight,
// so "same day, 1 h" before 00:30 falls on the date before and is still 0 days and 60 minutes.
struct TimedOffset {
  int64_t days;
  int64_t minutes;
};
TimedOffset timedOffsetOf(const DateTime& deadline, const DateTime& reminder) {
  // Example: deadline 00:30, reminder 23:30 the date before. The dates differ by 1, but one day
  // earlier the deadline is 00:30 of the reminder's date, 23 hours before it, so minutes is -1380.
  // Dropping to 0 days gives 60 minutes.
  int64_t days = reminderDaysBetween(reminder, deadline);
  int64_t minutes = minutesBefore(deadline, days, reminder);
  // Only one step back is tried, and zero days is never lowered.
  if (minutes < 0 && days > 0) {
    --days;
    minutes = minutesBefore(deadline, days, reminder);
  }
  return {days, minutes};
}

bool isOffered(int64_t minutes) {
  for (int64_t m : kMinutesBefore) {
    if (m == minutes) return true;
  }
  return false;
}

}  // namespace

std::string formatMonthDay(const DateTime& value) { return twoDigits(value.month()) + "/" + twoDigits(value.day()); }

std::string formatHourMinute(const DateTime& value, const ClockStyle& clock) {
  return formatTimeOfDay(clock, TimeOfDay{value.hour(), value.minute()});
}

std::string formatMonthDayTime(const DateTime& value, const ClockStyle& clock) {
  return formatMonthDay(value) + " " + formatHourMinute(value, clock);
}

int64_t reminderDaysBetween(const DateTime& reminder, const DateTime& deadline) {
  return calendarDaysBetween(reminder.toLocal(), deadline.toLocal());
}

// Example: 3 is custom and gets its own "3 days before" item; 0, 1 and 7 have preset items, and
// negative values are never custom.
bool isCustomReminderDays(int64_t days) { return days >= 0 && days != 0 && days != 1 && days != 7; }

std::vector<ReminderItem> reminderDayItems(const AppLocalizations& strings, int64_t current) {
  std::vector<ReminderItem> items = {{kNoReminderDays, strings.noReminder()},
                                     {0, strings.reminderDaysSameDay()},
                                     {1, strings.reminderDaysOneDay()},
                                     {7, strings.reminderDaysOneWeek()}};
  // The current custom count sits between the presets and the Custom… entry, so the form can
  // select it.
  if (isCustomReminderDays(current)) items.push_back({current, strings.reminderDaysNBefore(static_cast<int>(current))});
  items.push_back({kCustomReminderDays, strings.reminderDaysCustom()});
  return items;
}

ReminderForm reminderFormFor(const AppLocalizations& strings, const ClockStyle& clock,
                             const std::optional<DateTime>& deadline, bool wholeDay,
                             const std::optional<DateTime>& reminder) {
  ReminderForm form;
  const bool chinese = isChineseStrings(strings);
  if (!deadline) {
    form.kind = ReminderFormKind::noDeadline;
    form.dayItems.push_back({kNoReminderDays, strings.noReminder()});
    // With no deadline the existing reminder is offered as item 0, labelled by its own date and
    // time.
    if (reminder) form.dayItems.push_back({0, formatMonthDayTime(reminder->toLocal(), clock)});
    form.dayItems.push_back({kCustomReminderDays, strings.reminderDaysCustom()});
    form.selectedDay = reminder ? 0 : kNoReminderDays;
    return form;
  }
  // Builds the summary form for a reminder the drop-downs cannot express; it is only reached when
  // a reminder exists.
  auto custom = [&] {
    form.kind = ReminderFormKind::custom;
    form.customText = formatMonthDayTime(reminder->toLocal(), clock);
    return form;
  };
  if (wholeDay) {
    form.kind = ReminderFormKind::dateOnly;
    form.secondPlaceholder = chinese ? "时刻" : "At";
    if (!reminder) {
      form.dayItems = reminderDayItems(strings, kNoReminderDays);
      return form;
    }
    const DateTime local = reminder->toLocal();
    const int64_t days = reminderDaysBetween(*reminder, *deadline);
    // Example: a reminder at 08:15 is custom. One at 08:00 two dates before gives days 2 and,
    // since 8 is not in kHours, an extra 8 o'clock item. A reminder on a date after the deadline's
    // gives negative days and is custom too.
    if (days < 0 || local.minute() != 0) return custom();
    form.selectedDay = days;
    form.dayItems = reminderDayItems(strings, days);
    bool offered = false;
    for (int64_t hour : kHours) {
      form.secondItems.push_back({hour, reminderHourLabel(strings, static_cast<int>(hour), clock.use12Hour)});
      offered = offered || hour == local.hour();
    }
    if (!offered) form.secondItems.push_back({local.hour(), reminderHourLabel(strings, local.hour(), clock.use12Hour)});
    form.selectedSecond = local.hour();
    return form;
  }
  form.kind = ReminderFormKind::timed;
  form.secondPlaceholder = chinese ? "提前" : "Lead";
  if (!reminder) {
    form.dayItems = reminderDayItems(strings, kNoReminderDays);
    return form;
  }
  // A reminder after a timed deadline has no days-and-lead form.
  if (reminder->isAfter(*deadline)) return custom();
  const auto [days, minutes] = timedOffsetOf(*deadline, *reminder);
  // Example: 1 day and 45 minutes before is custom, since 45 is not in kMinutesBefore.
  if (days < 0 || !isOffered(minutes)) return custom();
  form.selectedDay = days;
  form.dayItems = reminderDayItems(strings, days);
  for (int64_t m : kMinutesBefore) form.secondItems.push_back({m, minutesLabel(strings, m)});
  form.selectedSecond = minutes;
  return form;
}

std::optional<DateTime> reminderWithDays(const DateTime& deadline, bool wholeDay, const std::optional<DateTime>& reminder,
                                         int64_t days) {
  // The Custom… entry keeps the reminder as it is; any other negative value removes it.
  if (days == kCustomReminderDays) return reminder;
  if (days < 0) return std::nullopt;
  // Example: a whole-day reminder at 18:00 moved to 7 days stays at 18:00 on the date seven days
  // earlier; with no reminder the hour is 9.
  if (wholeDay) return dayBeforeAtHour(deadline, days, reminder ? reminder->toLocal().hour() : 9);
  // A timed reminder keeps its lead minutes and takes the new day step; with none the lead is 30
  // minutes.
  const int64_t minutes = reminder ? timedOffsetOf(deadline, *reminder).minutes : 30;
  return beforeTimed(deadline, days, minutes);
}

std::optional<DateTime> reminderWithSecond(const DateTime& deadline, bool wholeDay,
                                           const std::optional<DateTime>& reminder, int64_t value) {
  // The picked value is the hour for a whole-day deadline and the lead in minutes for a timed one;
  // the day step comes from the current reminder, or is the same day when there is none.
  if (wholeDay) return dayBeforeAtHour(deadline, reminder ? reminderDaysBetween(*reminder, deadline) : 0, value);
  return beforeTimed(deadline, reminder ? timedOffsetOf(deadline, *reminder).days : 0, value);
}

std::optional<DateTime> presetReminder(const std::optional<DateTime>& deadline, bool wholeDay,
                                       const AppSettings& settings) {
  if (!deadline) return std::nullopt;
  if (wholeDay) {
    // A negative day setting means no preset reminder.
    if (settings.dateOnlyReminderDaysBefore < 0) return std::nullopt;
    return dayBeforeAtHour(*deadline, settings.dateOnlyReminderDaysBefore, settings.dateOnlyReminderHour);
  }
  if (settings.timeReminderDaysBefore < 0) return std::nullopt;
  return beforeTimed(*deadline, settings.timeReminderDaysBefore, settings.timeReminderMinutesBefore);
}

}  // namespace kelvara
