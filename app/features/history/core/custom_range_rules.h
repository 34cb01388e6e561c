#pragma once

#include <optional>
#include <vector>

#include "app/base/time.h"
#include "app/features/history/core/history_periods.h"

namespace kelvara {

// The rules of the custom range pickers, without their widgets.

// The first year any picker offers.
inline constexpr int kFirstPickableYear = 2000;

// The year-month picker: rows of (year, month) for the start and the end, in the month or
// the year grain, no later than the latest year and month (the current ones).
class YearMonthRangeRules {
 public:
  YearMonthRangeRules(CustomGrain grain, int latestYear, int latestMonth, int fromYear, int fromMonth, int toYear,
                      int toMonth);
  // Opened now: years from two years back to this year, or months from January to this month.
  static YearMonthRangeRules initialFor(CustomGrain grain, Instant now);

  // Every year from 2000 to the latest, rising.
  std::vector<int> years() const;
  // 1–12, or up to the latest month in the latest year.
  std::vector<int> monthsFor(int year) const;
  bool isMonth() const { return _grain == CustomGrain::month; }

  // Choosing a year keeps the month when the year offers it, else takes its last month.
  void setFromYear(int year);
  void setToYear(int year);
  void setFromMonth(int month) { _fromMonth = month; }
  void setToMonth(int month) { _toMonth = month; }

  int fromYear() const { return _fromYear; }
  int fromMonth() const { return _fromMonth; }
  int toYear() const { return _toYear; }
  int toMonth() const { return _toMonth; }

  // The end is not before the start (equal is one month or one year); months play no part
  // in the year grain.
  bool isValid() const;
  // The range confirmed: the first days of the two months (January in the year grain), at
  // local midnight; none while invalid.
  std::optional<CustomRange> confirm() const;

 private:
  int clampedMonth(int year, int month) const;

  CustomGrain _grain;
  int _latestYear, _latestMonth;
  int _fromYear, _fromMonth, _toYear, _toMonth;
};

// The day-range picker's bounds and pre-selection.
struct DayRangePickerSetup {
  Instant firstDate;     // 2000-01-01 00:00
  Instant lastDate;      // today 00:00, also the current date
  Instant initialStart;  // 7 × 24 h before today 00:00: only its date is kept
  Instant initialEnd;    // today 00:00
};
DayRangePickerSetup dayRangePickerSetup(Instant now);
// The picked first and last days as a day range, each at its local midnight.
CustomRange dayRangeOf(Instant firstDay, Instant lastDay);

}  // namespace kelvara
