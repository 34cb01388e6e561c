#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/date_time.h"
#include "app/base/time_of_day.h"
#include "app/core/ui/month_calendar_model.h"

namespace kelvara {

// What the schedule sheet gives back: a one-off deadline, or a repeat rule with its first
// deadline and its end.
struct ScheduleResult {
  DateTime deadline;  // local; local midnight for a whole day
  bool dateOnly = false;
  std::optional<std::string> repeatType;             // "daily", "weekly", "monthly", "yearly"
  std::optional<std::vector<int64_t>> repeatDays;    // weekdays 1-7 or month days 1-31, ascending
  std::optional<DateTime> endsOn;                    // local midnight of the last day
  std::optional<int64_t> maxCount;

  bool operator==(const ScheduleResult&) const = default;
};

// The schedule a todo has now, as the sheet is opened with it.
struct ScheduleInputs {
  bool repeatAllowed = true;
  std::optional<DateTime> deadline;
  std::optional<bool> wholeDay;
  std::optional<std::string> repeatType;
  std::optional<std::vector<int64_t>> repeatDays;
  std::optional<DateTime> endsOn;
  std::optional<int64_t> maxCount;
};

// The first day a deadline or reminder may be picked on: yesterday's local midnight, one
// calendar day before today's (a day next to a clock change is 23 or 25 hours long).
DateTime firstSelectableDay(const DateTime& now);

enum class ScheduleMode { oneOff, repeat };
enum class ScheduleEndMode { never, count, untilDate };

// The schedule sheet's state and rules, without a widget. Both modes keep their values while
// the user switches between them. Dates are local midnights.
class ScheduleModel {
 public:
  // `now` is the local time when the sheet opens.
  ScheduleModel(const ScheduleInputs& inputs, const DateTime& now);

  bool repeatAllowed() const { return _repeatAllowed; }
  ScheduleMode mode() const { return _mode; }
  const DateTime& oneOffDate() const { return _oneOffCalendar.chosen(); }
  // The one-off calendar: its shown month and chosen day, paged and picked by the sheet.
  const MonthCalendarModel& oneOffCalendar() const { return _oneOffCalendar; }
  MonthCalendarModel& oneOffCalendar() { return _oneOffCalendar; }
  const std::string& repeatType() const { return _repeatType; }
  const std::set<int64_t>& repeatDays() const { return _repeatDays; }
  bool isAllDay() const { return _isAllDay; }
  TimeOfDay timeOfDay() const { return _timeOfDay; }
  ScheduleEndMode endMode() const { return _endMode; }
  int64_t endCount() const { return _endCount; }
  const DateTime& endDate() const { return _endDate; }

  void setMode(ScheduleMode mode);
  // The day's local date, clamped into the one-off calendar's range.
  void setOneOffDate(const DateTime& day) { _oneOffCalendar.choose(day); }
  // Any choice of a kind, the current one too, empties the chosen days.
  void chooseRepeatType(std::string type);
  void toggleRepeatDay(int64_t day);
  void setAllDay(bool allDay) { _isAllDay = allDay; }
  void setTimeOfDay(TimeOfDay time);
  void setEndMode(ScheduleEndMode mode) { _endMode = mode; }
  void setEndCount(int64_t count) { _endCount = count; }
  // The day's local date, clamped into the end-date picker's range.
  void setEndDate(const DateTime& day);

  bool canConfirm() const;
  // The date's day at the chosen time, or its local midnight for a whole day.
  DateTime combineDateAndTime(const DateTime& date) const;
  // The first day on or after today that the rule allows, at the chosen time; today keeps a
  // time that has passed already.
  DateTime firstDeadlineForRepeat(const DateTime& now) const;
  ScheduleResult buildResult(const DateTime& now) const;

  // One-off calendar: from the earlier of yesterday (now − 24 h) and the chosen day, to
  // 1 January five years on.
  DayRange oneOffRange() const { return _oneOffCalendar.range(); }
  // End date: from today to 1 January five years on.
  DayRange endDateRange() const;

 private:
  DateTime _now;
  bool _repeatAllowed;
  ScheduleMode _mode;
  MonthCalendarModel _oneOffCalendar;  // its range is fixed when the sheet opens
  std::string _repeatType;
  std::set<int64_t> _repeatDays;
  bool _isAllDay;
  TimeOfDay _timeOfDay{9, 0};
  ScheduleEndMode _endMode;
  int64_t _endCount;
  DateTime _endDate;
};

// The local date one year after `now`'s, the same month and day rolled over (29 February
// gives 1 March).
DateTime oneYearFromToday(const DateTime& now);

// The count field's text, trimmed: an optional sign and decimal digits, or "0x" and hex digits,
// as the whole text. None for anything else, the empty text and numbers beyond 64 bits
// included.
std::optional<int64_t> parseRepeatCount(std::string_view text);

}  // namespace kelvara
