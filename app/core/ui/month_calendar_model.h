#pragma once

#include <cstdint>

#include "app/base/date_time.h"

namespace kelvara {

// Days a calendar lets the user pick, both local midnights, both included.
struct DayRange {
  DateTime first;
  DateTime last;
  // `day` (its local date) moved into the range.
  DateTime clamp(const DateTime& day) const;
};

// A month calendar without its widget: the month it shows and the day chosen. Paging only
// shows another month; the chosen day stays what it was (31 March stays chosen while April
// is shown) and the shown month never moves by itself. A day the user picks is a day of the
// shown month, moved into the range.
class MonthCalendarModel {
 public:
  // Shows the month of `chosen`, which is moved into the range first. Only the local dates of
  // the range's ends count.
  MonthCalendarModel(DayRange range, const DateTime& chosen);

  const DayRange& range() const { return _range; }
  const DateTime& chosen() const { return _chosen; }  // a local midnight
  int64_t shownYear() const { return _shownYear; }
  int shownMonth() const { return _shownMonth; }  // 1-12

  // Shows that month (months out of 1-12 roll over into the years around).
  void page(int64_t year, int64_t month);
  // The user picked `day` of the shown month; a day past the month's end is its last day.
  // The calendar then shows the month of the chosen day.
  void pick(int day);
  // Chooses the day's local date, moved into the range, and shows its month.
  void choose(const DateTime& day);
  // The day of the shown month to mark as chosen: 0 when the chosen day lies in another month.
  int markedDay() const;

 private:
  DayRange _range;
  DateTime _chosen;
  int64_t _shownYear;
  int _shownMonth;
};

}  // namespace kelvara
