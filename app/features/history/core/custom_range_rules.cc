/*
 * Holds the year-month range picker's state and works out its choices. The constructor or
 * initialFor sets the grain, the latest pickable year and month, and both ends of the range. years
 * and monthsFor list what may be picked, and the year setters pull the stored month back into that
 * list. confirm turns the two ends into a CustomRange once isValid holds. dayRangePickerSetup and
 * dayRangeOf do the same job for the day picker, working from plain instants and keeping no state.
 */
#include "app/features/history/core/custom_range_rules.h"

#include <algorithm>

namespace kelvara {

YearMonthRangeRules::YearMonthRangeRules(CustomGrain grain, int latestYear, int latestMonth, int fromYear,
                                         int fromMonth, int toYear, int toMonth)
    : _grain(grain),
      _latestYear(latestYear),
      _latestMonth(latestMonth),
      _fromYear(fromYear),
      _fromMonth(fromMonth),
      _toYear(toYear),
      _toMonth(toMonth) {}

YearMonthRangeRules YearMonthRangeRules::initialFor(CustomGrain grain, Instant now) {
  // The latest year and month are the local ones at `now`. For a local date in May 2024, the year
  // grain gives 2022-01 to 2024-01, and the month grain gives 2024-01 to 2024-05.
  const DateTime local = DateTime::localFromInstant(now);
  const int year = static_cast<int>(local.year());
  if (grain == CustomGrain::year) return {grain, year, local.month(), year - 2, 1, year, 1};
  return {grain, year, local.month(), year, 1, year, local.month()};
}

std::vector<int> YearMonthRangeRules::years() const {
  std::vector<int> years;
  for (int year = kFirstPickableYear; year <= _latestYear; ++year) years.push_back(year);
  return years;
}

std::vector<int> YearMonthRangeRules::monthsFor(int year) const {
  // Only the latest year, or a later one, is cut short. With 2024 and May as the latest,
  // monthsFor(2024) is 1–5 while monthsFor(2023) is 1–12.
  const int last = year >= _latestYear ? _latestMonth : 12;
  std::vector<int> months;
  for (int month = 1; month <= last; ++month) months.push_back(month);
  return months;
}

int YearMonthRangeRules::clampedMonth(int year, int month) const {
  const auto months = monthsFor(year);
  // A month the year doesn't offer becomes that year's last month. With the same latest values,
  // moving a start of 2023-11 to 2024 gives 2024-05.
  return std::find(months.begin(), months.end(), month) == months.end() ? months.back() : month;
}

void YearMonthRangeRules::setFromYear(int year) {
  _fromYear = year;
  _fromMonth = clampedMonth(year, _fromMonth);
}

void YearMonthRangeRules::setToYear(int year) {
  _toYear = year;
  _toMonth = clampedMonth(year, _toMonth);
}

bool YearMonthRangeRules::isValid() const {
  if (_grain == CustomGrain::year) return _toYear >= _fromYear;
  // Months are compared as year * 12 + month so a range can cross years. 2023-11 is 24287 and
  // 2024-02 is 24290, so that range is valid.
  return _toYear * 12 + _toMonth >= _fromYear * 12 + _fromMonth;
}

std::optional<CustomRange> YearMonthRangeRules::confirm() const {
  if (!isValid()) return std::nullopt;
  const bool months = isMonth();
  // In the year grain both ends fall on 1 January whatever months are stored, so the range
  // compares and counts by year alone.
  return CustomRange{_grain, DateTime::local(_fromYear, months ? _fromMonth : 1, 1),
                     DateTime::local(_toYear, months ? _toMonth : 1, 1)};
}

DayRangePickerSetup dayRangePickerSetup(Instant now) {
  const Instant today = DateTime::localMidnightOf(now).instant();
  // The pre-set start is exactly 168 hours before today's midnight. If a clock change falls in
  // that week it is not a midnight, which is why only its date is used.
  return {DateTime::local(kFirstPickableYear, 1, 1).instant(), today, today - std::chrono::hours(7 * 24), today};
}

CustomRange dayRangeOf(Instant firstDay, Instant lastDay) {
  // Each picked instant is moved back to its own local midnight, so any time of day the picker
  // carries plays no part.
  return CustomRange{CustomGrain::day, DateTime::localMidnightOf(firstDay), DateTime::localMidnightOf(lastDay)};
}

}  // namespace kelvara
