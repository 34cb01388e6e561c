#include "app/features/tasks/schedule_model.h"

#include <algorithm>
#include <charconv>

#include "app/base/utf8_text.h"
#include "app/data/models/calendar_date.h"
#include "app/data/models/repeat_rule.h"

namespace kelvara {
namespace {

DateTime localDay(const DateTime& value) {
  const DateTime local = value.toLocal();
  return DateTime::local(local.year(), local.month(), local.day());
}

// 1 January of the local year five years on: any day of year Y gives 1 January of Y + 5. Both
// pickers end on this day.
DateTime lastSelectableDay(const DateTime& now) { return DateTime::local(now.toLocal().year() + 5, 1, 1); }

bool isDayListType(const std::string& type) { return type == "weekly" || type == "monthly"; }

// Yesterday stays selectable, and so does an older given deadline; a given day beyond the
// last day starts on that last day.
MonthCalendarModel oneOffCalendarFor(const DateTime& given, const DateTime& now) {
  const DateTime day = localDay(given);
  const DateTime yesterday = firstSelectableDay(now);
  // The range starts at the earlier of yesterday and the given day, so an overdue deadline can
  // still be shown and stay chosen.
  return MonthCalendarModel({yesterday.isBefore(day) ? yesterday : day, lastSelectableDay(now)}, day);
}

}  // namespace

DateTime firstSelectableDay(const DateTime& now) {
  const DateTime local = now.toLocal();
  return DateTime::local(local.year(), local.month(), local.day() - 1);
}

DateTime oneYearFromToday(const DateTime& now) {
  const DateTime local = now.toLocal();
  return DateTime::local(local.year() + 1, local.month(), local.day());
}

// Members are built in declaration order, so _now is ready before the calendar uses it, and _mode
// before _repeatType reads it. Repeat mode needs permission and a type other than "none". In
// one-off mode the repeat kind starts as "daily" for a later switch.
ScheduleModel::ScheduleModel(const ScheduleInputs& inputs, const DateTime& now)
    : _now(now.toLocal()),
      _repeatAllowed(inputs.repeatAllowed),
      _mode(inputs.repeatAllowed && inputs.repeatType && *inputs.repeatType != "none" ? ScheduleMode::repeat
                                                                                      : ScheduleMode::oneOff),
      _oneOffCalendar(oneOffCalendarFor(inputs.deadline.value_or(_now), _now)),
      _repeatType(_mode == ScheduleMode::repeat ? *inputs.repeatType : "daily"),
      _isAllDay(inputs.wholeDay.value_or(false) || !inputs.deadline),
      _endMode(ScheduleEndMode::never),
      _endCount(10),
      _endDate(oneYearFromToday(_now)) {
  if (inputs.repeatDays) _repeatDays.insert(inputs.repeatDays->begin(), inputs.repeatDays->end());
  // _isAllDay is true whenever the deadline is missing, so the dereference below only runs with a
  // deadline. An all-day schedule keeps the 9:00 default.
  if (!_isAllDay) {
    const DateTime deadline = inputs.deadline->toLocal();
    _timeOfDay = {deadline.hour(), deadline.minute()};
  }
  // A maximum count wins when an end date is also given. With neither, the end stays never, with
  // 10 and a year ahead ready for a later choice.
  if (inputs.maxCount) {
    _endMode = ScheduleEndMode::count;
    _endCount = *inputs.maxCount;
  } else if (inputs.endsOn) {
    _endMode = ScheduleEndMode::untilDate;
    _endDate = localDay(*inputs.endsOn);
  }
}

void ScheduleModel::setMode(ScheduleMode mode) {
  if (mode == ScheduleMode::repeat && !_repeatAllowed) return;
  _mode = mode;
}

void ScheduleModel::chooseRepeatType(std::string type) {
  _repeatType = std::move(type);
  _repeatDays.clear();
}

void ScheduleModel::toggleRepeatDay(int64_t day) {
  // erase returns 0 for a day not in the set, so one call flips membership. Toggling 3 twice
  // leaves the set as it was.
  if (!_repeatDays.erase(day)) _repeatDays.insert(day);
}

void ScheduleModel::setTimeOfDay(TimeOfDay time) {
  // Out-of-range parts are pinned: 25:70 becomes 23:59.
  _timeOfDay = {std::clamp(time.hour, 0, 23), std::clamp(time.minute, 0, 59)};
}

void ScheduleModel::setEndDate(const DateTime& day) { _endDate = endDateRange().clamp(day); }

bool ScheduleModel::canConfirm() const {
  // A one-off deadline always confirms. A repeat needs chosen days for weekly or monthly and, when
  // ending by count, at least one occurrence.
  if (_mode == ScheduleMode::oneOff) return true;
  if (isDayListType(_repeatType) && _repeatDays.empty()) return false;
  if (_endMode == ScheduleEndMode::count && _endCount < 1) return false;
  return true;
}

DateTime ScheduleModel::combineDateAndTime(const DateTime& date) const {
  if (_isAllDay) return DateTime::local(date.year(), date.month(), date.day());
  return DateTime::local(date.year(), date.month(), date.day(), _timeOfDay.hour, _timeOfDay.minute);
}

DateTime ScheduleModel::firstDeadlineForRepeat(const DateTime& now) const {
  const RepeatRule rule(_repeatType, std::vector<int64_t>(_repeatDays.begin(), _repeatDays.end()));
  // A calendar date is a UTC midnight: its fields are the day's.
  return combineDateAndTime(rule.firstOnOrAfter(calendarDateOf(now.toLocal())));
}

ScheduleResult ScheduleModel::buildResult(const DateTime& now) const {
  if (_mode == ScheduleMode::oneOff) return {combineDateAndTime(oneOffDate()), _isAllDay, {}, {}, {}, {}};
  ScheduleResult result{firstDeadlineForRepeat(now), _isAllDay, _repeatType, {}, {}, {}};
  if (isDayListType(_repeatType) && !_repeatDays.empty())
    result.repeatDays = std::vector<int64_t>(_repeatDays.begin(), _repeatDays.end());
  // Checked here as well, so buildResult never returns a count below 1, even when it is called
  // without canConfirm.
  if (_endMode == ScheduleEndMode::count && _endCount >= 1) result.maxCount = _endCount;
  if (_endMode == ScheduleEndMode::untilDate) result.endsOn = _endDate;
  return result;
}

DayRange ScheduleModel::endDateRange() const { return {localDay(_now), lastSelectableDay(_now)}; }

std::optional<int64_t> parseRepeatCount(std::string_view text) {
  const std::string trimmed = trimWhitespace(text);
  std::string_view rest = trimmed;
  bool negative = false;
  // At most one leading sign. The hex prefix must come after it, so "-0x10" reads as -16.
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  int base = 10;
  // The text needs more than the two prefix characters: a bare "0x" stays decimal and then fails
  // on the x.
  if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    base = 16;
    rest.remove_prefix(2);
  }
  if (rest.empty()) return std::nullopt;
  for (char c : rest) {
    const bool digit = base == 10 ? (c >= '0' && c <= '9') : std::isxdigit(static_cast<unsigned char>(c)) != 0;
    if (!digit) return std::nullopt;
  }
  // Read as the magnitude with the sign in front, so the lowest 64-bit number parses too.
  std::string signedDigits = negative ? "-" : "";
  signedDigits.append(rest);
  int64_t value = 0;
  const char* end = signedDigits.data() + signedDigits.size();
  // from_chars takes no "0x" prefix, which is why it is removed above. A value out of the 64-bit
  // range gives an error, and so no number.
  const auto [ptr, error] = std::from_chars(signedDigits.data(), end, value, base);
  if (error != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace kelvara
