#include "app/core/ui/month_calendar_model.h"

#include <algorithm>

namespace kelvara {
namespace {

DateTime localDate(const DateTime& value) {
  const DateTime local = value.toLocal();
  return DateTime::local(local.year(), local.month(), local.day());
}

int daysInMonth(int64_t year, int month) { return DateTime::utc(year, month + 1, 0).day(); }

}  // namespace

DateTime DayRange::clamp(const DateTime& day) const {
  const DateTime d = localDate(day);
  if (d.isBefore(first)) return first;
  if (d.isAfter(last)) return last;
  return d;
}

MonthCalendarModel::MonthCalendarModel(DayRange range, const DateTime& chosen)
    : _range{localDate(range.first), localDate(range.last)},
      _chosen(_range.clamp(chosen)), _shownYear(_chosen.year()), _shownMonth(_chosen.month()) {}

void MonthCalendarModel::page(int64_t year, int64_t month) {
  const DateTime first = DateTime::utc(year, month, 1);
  _shownYear = first.year();
  _shownMonth = first.month();
}

void MonthCalendarModel::pick(int day) {
  const int inMonth = std::clamp(day, 1, daysInMonth(_shownYear, _shownMonth));
  choose(DateTime::local(_shownYear, _shownMonth, inMonth));
}

void MonthCalendarModel::choose(const DateTime& day) {
  _chosen = _range.clamp(day);
  _shownYear = _chosen.year();
  _shownMonth = _chosen.month();
}

int MonthCalendarModel::markedDay() const {
  return _chosen.year() == _shownYear && _chosen.month() == _shownMonth ? _chosen.day() : 0;
}

}  // namespace kelvara
