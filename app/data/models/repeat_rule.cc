#include "app/data/models/repeat_rule.h"

#include <algorithm>

namespace kelvara {
namespace {

constexpr int64_t kDaysPerWeek = 7;

// Day 0 of the following month is taken as the last day of `month`, so its day() is the month's
// length: for February 2025, utc(2025, 3, 0) gives 28 February, so 28.
int64_t daysInMonth(int64_t year, int month) { return DateTime::utc(year, month + 1, 0).day(); }

}  // namespace

RepeatRule::RepeatRule(std::string type, std::optional<std::vector<int64_t>> days)
    : _type(std::move(type)), _days(days ? std::move(*days) : std::vector<int64_t>{}) {
  // The ascending order is needed by the lower_bound searches and lets sameAs compare plain
  // vectors; unique only removes neighbours, so it must come after the sort.
  std::sort(_days.begin(), _days.end());
  _days.erase(std::unique(_days.begin(), _days.end()), _days.end());
}

std::span<const int64_t> RepeatRule::_steppingDays() const {
  // Because the days are sorted, everything before the first day that is 1 or more is 0 or
  // negative, so one binary search cuts them off.
  const auto first = std::lower_bound(_days.begin(), _days.end(), 1);
  return {first, _days.end()};
}

std::vector<int64_t> RepeatRule::_monthDays(const DateTime& date) const {
  const int64_t length = daysInMonth(date.year(), date.month());
  std::vector<int64_t> fitted;
  for (const int64_t day : _steppingDays()) fitted.push_back(std::min(day, length));
  // The days are ascending already, so the clamped ones are too; only repeats remain.
  fitted.erase(std::unique(fitted.begin(), fitted.end()), fitted.end());
  return fitted;
}

std::optional<DateTime> RepeatRule::nextAfter(const DateTime& date) const {
  const bool hasDays = !_steppingDays().empty();
  if (_type == "daily") return date.plusDays(1);
  if (_type == "weekly") {
    // Starting from the next day keeps a date that already sits on a listed weekday from being
    // returned again.
    return hasDays ? firstOnOrAfter(date.plusDays(1)) : date.plusDays(kDaysPerWeek);
  }
  if (_type == "monthly") {
    if (hasDays) return firstOnOrAfter(date.plusDays(1));
    // The day is clamped to the next month's length, and the clamp sticks:
    // 31 January, 28 February, 28 March.
    const int64_t year = date.year();
    const int month = date.month();
    // In December month + 1 is 13, which stands for January of the next year: 15 December gives
    // utc(year, 13, 15).
    const int64_t length = daysInMonth(year, month + 1);
    return DateTime::utc(year, month + 1, std::min<int64_t>(date.day(), length));
  }
  if (_type == "yearly") {
    // No clamp: 29 February gives 1 March of the next year, and the series stays there.
    return DateTime::utc(date.year() + 1, date.month(), date.day());
  }
  return std::nullopt;
}

DateTime RepeatRule::firstOnOrAfter(const DateTime& date) const {
  const auto days = _steppingDays();
  if (days.empty()) return date;
  if (_type == "weekly") {
    const int64_t weekday = date.weekday();
    const auto found = std::lower_bound(days.begin(), days.end(), weekday);
    // If no listed weekday is on or after today's, the series wraps to the first one next week.
    // With days {1, 3} on a Friday (5), the target is 1 + 7 = 8, so the date moves 3 days to
    // Monday.
    const int64_t target = found != days.end() ? *found : days.front() + kDaysPerWeek;
    return date.plusDays(target - weekday);
  }
  if (_type == "monthly") {
    const int64_t year = date.year();
    const int month = date.month();
    const int day = date.day();
    for (const int64_t candidate : _monthDays(date)) {
      // The candidates are ascending, so the first one on or after the day is the earliest allowed
      // date this month.
      if (candidate >= day) return DateTime::utc(year, month, candidate);
    }
    // Nothing is left this month, so the result is the first fitted day of the next month. That
    // list is never empty, because at least one stepping day remains and clamping keeps one entry
    // per value. With days {5}, 20 January gives 5 February.
    const DateTime nextMonth = DateTime::utc(year, month + 1, 1);
    return DateTime::utc(nextMonth.year(), nextMonth.month(), _monthDays(nextMonth).front());
  }
  return date;
}

bool RepeatRule::samePeriod(const DateTime& a, const DateTime& b) const {
  if (_type == "weekly") {
    // Both dates are moved back to their Monday (a Sunday, 7, moves back 6 days), and the Mondays
    // are compared.
    return a.plusDays(1 - a.weekday()) == b.plusDays(1 - b.weekday());
  }
  if (_type == "monthly") return a.year() == b.year() && a.month() == b.month();
  if (_type == "yearly") return a.year() == b.year();
  return a == b;
}

bool RepeatRule::sameAs(const RepeatRule& other) const {
  // The constructor already sorted and deduplicated the days, so vector equality is set equality.
  // Days below 1 still count here.
  return _type == other._type && _days == other._days;
}

}  // namespace kelvara
