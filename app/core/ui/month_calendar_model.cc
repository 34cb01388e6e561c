/*
 * Holds a calendar's state as plain fields and turns it into dates: the shown month as a year with
 * a 1-12 month, the chosen day as a local midnight, and the keyboard's day as a day of the shown
 * month. Dates are compared through integer keys built from their fields. Every day that enters
 * the model, from the constructor, choose, pick, moveCursor or paging, passes through
 * DayRange::clamp.
 */
#include "app/core/ui/month_calendar_model.h"

#include <algorithm>
#include <chrono>

namespace kelvara {
namespace {

// Drops the time of day, so two times on the same local day give equal results.
DateTime localDate(const DateTime& value) {
  const DateTime local = value.toLocal();
  return DateTime::local(local.year(), local.month(), local.day());
}

// Day 0 of the next month is the day before its 1st, the last day of `month`: for February 2024
// that is 29.
int daysInMonth(int64_t year, int month) { return DateTime::utc(year, month + 1, 0).day(); }

// Dates compared by their fields: a local midnight the clocks skip is still its own day.
int64_t dayKey(int64_t year, int month, int day) { return (year * 100 + month) * 100 + day; }
// Example: 31 March 2024 gives 20240331; months and days stay under 100, so the keys sort as the
// dates do.
int64_t dayKey(const DateTime& localMidnight) {
  return dayKey(localMidnight.year(), localMidnight.month(), localMidnight.day());
}
// March 2024 is 2024*12+2 = 24290, and consecutive months differ by 1 across a year's end.
int64_t monthKey(int64_t year, int month) { return year * 12 + (month - 1); }
int64_t monthKey(const DateTime& localMidnight) { return monthKey(localMidnight.year(), localMidnight.month()); }

// 1 (Monday) to 7 (Sunday) for the first day of that month.
int firstWeekday(int64_t year, int month) {
  const std::chrono::year_month_day first{std::chrono::year(static_cast<int>(year)),
                                          std::chrono::month(static_cast<unsigned>(month)), std::chrono::day(1)};
  return static_cast<int>(std::chrono::weekday(std::chrono::sys_days(first)).iso_encoding());
}

}  // namespace

DateTime DayRange::clamp(const DateTime& day) const {
  const DateTime d = localDate(day);
  // A day outside the range gives that end of the range, already a local midnight.
  if (dayKey(d) < dayKey(first)) return first;
  if (dayKey(d) > dayKey(last)) return last;
  return d;
}

bool DayRange::holds(int64_t year, int month, int day) const {
  const int64_t key = dayKey(year, month, day);
  return dayKey(first) <= key && key <= dayKey(last);
}

// _range is declared before _chosen, so it is set before _chosen is clamped into it; the shown
// month and the keyboard's day follow from the clamped date.
MonthCalendarModel::MonthCalendarModel(DayRange range, const DateTime& chosen)
    : _range{localDate(range.first), localDate(range.last)},
      _chosen(_range.clamp(chosen)),
      _shownYear(_chosen.year()),
      _shownMonth(_chosen.month()),
      _cursorDay(_chosen.day()) {}

int MonthCalendarModel::daysInShownMonth() const { return daysInMonth(_shownYear, _shownMonth); }

void MonthCalendarModel::page(int64_t year, int64_t month) {
  // The 1st of that month rolls month 13 into January: page(2024, 13) gives key 2025*12 = 24300,
  // which splits back into year 2025, month 1.
  const DateTime first = DateTime::utc(year, month, 1);
  const int64_t target =
      std::clamp(monthKey(first.year(), first.month()), monthKey(_range.first), monthKey(_range.last));
  _shownYear = target / 12;
  _shownMonth = static_cast<int>(target % 12) + 1;
  // The keyboard's day may not exist in the new month or may lie outside the range.
  _placeCursor(_cursorDay);
}

bool MonthCalendarModel::canPage(int months) const {
  const int64_t target = monthKey(_shownYear, _shownMonth) + months;
  return monthKey(_range.first) <= target && target <= monthKey(_range.last);
}

bool MonthCalendarModel::pick(int day) {
  if (!isAvailable(day)) return false;
  // choose clamps once more and puts the keyboard's day on the picked day.
  choose(DateTime::local(_shownYear, _shownMonth, day));
  return true;
}

void MonthCalendarModel::choose(const DateTime& day) {
  _chosen = _range.clamp(day);
  _shownYear = _chosen.year();
  _shownMonth = _chosen.month();
  _cursorDay = _chosen.day();
}

bool MonthCalendarModel::isAvailable(int day) const {
  return day >= 1 && day <= daysInShownMonth() && _range.holds(_shownYear, _shownMonth, day);
}

int MonthCalendarModel::markedDay() const {
  return _chosen.year() == _shownYear && _chosen.month() == _shownMonth ? _chosen.day() : 0;
}

int MonthCalendarModel::dayInCell(int cell) const {
  // Cells before the month's first weekday are blank: for a month that starts on Wednesday (3),
  // cell 0 gives -1 and so 0, and cell 2 gives day 1.
  const int day = cell - (firstWeekday(_shownYear, _shownMonth) - 1) + 1;
  return day >= 1 && day <= daysInShownMonth() ? day : 0;
}

void MonthCalendarModel::moveCursor(int days) {
  // The day may fall outside the month: 30 April plus 7 is day 37 of April, taken as 7 May, and
  // the shown month follows the keyboard's day.
  const DateTime moved = _range.clamp(DateTime::local(_shownYear, _shownMonth, int64_t(_cursorDay) + days));
  _shownYear = moved.year();
  _shownMonth = moved.month();
  _cursorDay = moved.day();
}

// The same day of the month, within the month's length and the range (a shown month always
// has a day in the range).
void MonthCalendarModel::_placeCursor(int day) {
  // Example: a keyboard's day of 31 paged into April becomes 30, and then the nearer end of the
  // range if 30 April lies outside it.
  const int inMonth = std::clamp(day, 1, daysInShownMonth());
  const DateTime placed = _range.clamp(DateTime::local(_shownYear, _shownMonth, inMonth));
  _cursorDay = placed.day();
}

}  // namespace kelvara
