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
  // Whether that local date lies in the range.
  bool holds(int64_t year, int month, int day) const;
};

// A month calendar without its widget: the month it shows, the day chosen and the keyboard's
// day. Paging only shows another month, never one without a day in the range; the chosen day
// stays what it was (31 March stays chosen while April is shown). A day outside the range is
// unavailable: picking it changes nothing, so the calendar never holds a day the user did not
// pick. Weeks run Monday to Sunday, as the program's weeks do.
class MonthCalendarModel {
 public:
  static constexpr int kCells = 42;  // six weeks of seven days

  // Shows the month of `chosen`, which is moved into the range first. Only the local dates of
  // the range's ends count.
  MonthCalendarModel(DayRange range, const DateTime& chosen);

  const DayRange& range() const { return _range; }
  const DateTime& chosen() const { return _chosen; }  // a local midnight
  int64_t shownYear() const { return _shownYear; }
  int shownMonth() const { return _shownMonth; }  // 1-12
  int daysInShownMonth() const;

  // Shows that month (months out of 1-12 roll over into the years around), moved into the
  // months of the range. The keyboard's day keeps its day of the month where it can.
  void page(int64_t year, int64_t month);
  // Whether the month `months` away from the shown one has a day in the range.
  bool canPage(int months) const;
  void pageBy(int months) { page(_shownYear, int64_t(_shownMonth) + months); }

  // The user picked `day` of the shown month. A day outside the range or the month changes
  // nothing and gives false.
  bool pick(int day);
  // Chooses the day's local date, moved into the range, and shows its month (how a calendar
  // opens on a given day).
  void choose(const DateTime& day);

  // Whether `day` of the shown month can be picked.
  bool isAvailable(int day) const;
  // The day of the shown month to mark as chosen: 0 when the chosen day lies in another month.
  int markedDay() const;
  // The day of the shown month in cell 0-41 (Monday of the first week first), 0 for a cell
  // before the month's first day or after its last.
  int dayInCell(int cell) const;

  // The day the keyboard is on: always an available day of the shown month.
  int cursorDay() const { return _cursorDay; }
  // Moves it by `days` (a week is 7), no further than the range, and shows its month.
  void moveCursor(int days);

 private:
  void _placeCursor(int day);

  DayRange _range;
  DateTime _chosen;
  int64_t _shownYear;
  int _shownMonth;
  int _cursorDay;
};

}  // namespace kelvara
