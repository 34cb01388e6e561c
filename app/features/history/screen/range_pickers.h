#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/label.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/base/task.h"
#include "app/base/time.h"
#include "app/core/ui/month_calendar.h"
#include "app/features/history/core/custom_range_rules.h"
#include "app/features/history/core/history_periods.h"

namespace kelvara {

class AppLocalizations;
class DialogHost;

// The day-range card (GTK has no range picker): the help text, a start and an end calendar,
// Cancel and Confirm. Both calendars offer the days from 2000-01-01 to today; Confirm is
// offered only while the start is not after the end.
class DayRangePickerCard final : public Gtk::Box {
 public:
  DayRangePickerCard(const AppLocalizations& strings, Instant now, std::function<void(std::optional<CustomRange>)> done);
  // Exposed for tests.
  MonthCalendar& startCalendar() { return _startCalendar; }
  MonthCalendar& endCalendar() { return _endCalendar; }

  // Shows the day's month and picks the day, as a click does: a day outside the calendar's
  // range keeps the day picked before.
  void selectStart(std::chrono::year_month_day day);
  void selectEnd(std::chrono::year_month_day day);
  std::chrono::year_month_day start() const;
  std::chrono::year_month_day end() const;
  bool canConfirm() const;

  Gtk::Button& confirmButton() { return _confirm; }
  Gtk::Button& cancelButton() { return _cancel; }

 private:
  void _select(MonthCalendarModel& model, MonthCalendar& calendar, std::chrono::year_month_day day);
  void _refresh();

  std::function<void(std::optional<CustomRange>)> _done;
  MonthCalendarModel _startModel, _endModel;
  Gtk::Label _hint;
  Gtk::Label _startLabel, _endLabel;
  MonthCalendar _startCalendar, _endCalendar;
  Gtk::Box _buttons{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button _cancel, _confirm;
};

// The year or month range card: a start and an end row of drop-downs; Confirm only while the
// end is not before the start.
class YearMonthRangePickerCard final : public Gtk::Box {
 public:
  YearMonthRangePickerCard(const AppLocalizations& strings, CustomGrain grain, Instant now,
                           std::function<void(std::optional<CustomRange>)> done);

  // Choosing in the drop-downs, as the user does.
  void chooseFromYear(int year) { _chooseYear(_fromYear, year); }
  void chooseToYear(int year) { _chooseYear(_toYear, year); }
  void chooseFromMonth(int month) { _chooseMonth(_fromMonth, month); }
  void chooseToMonth(int month) { _chooseMonth(_toMonth, month); }

  const YearMonthRangeRules& rules() const { return _rules; }
  // The months a row's drop-down offers and the one it shows.
  std::vector<int> offeredMonths(bool fromRow) const;
  std::optional<int> shownMonth(bool fromRow) const;
  std::vector<int> offeredYears() const;
  Gtk::Button& confirmButton() { return _confirm; }
  Gtk::Button& cancelButton() { return _cancel; }

 private:
  Gtk::Box& _row(const std::string& label, Gtk::ComboBoxText& year, Gtk::ComboBoxText* month);
  void _chooseYear(Gtk::ComboBoxText& combo, int year);
  void _chooseMonth(Gtk::ComboBoxText& combo, int month);
  void _fillMonths(Gtk::ComboBoxText& combo, int year, int month);
  void _onChanged();
  void _refresh();

  YearMonthRangeRules _rules;
  std::function<void(std::optional<CustomRange>)> _done;
  bool _filling = false;
  Gtk::Label _title;
  Gtk::ComboBoxText _fromYear, _fromMonth, _toYear, _toMonth;
  Gtk::Box _buttons{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button _cancel, _confirm;
};

// Show the cards as dialogs; a click outside or Escape cancels (none).
Task<std::optional<CustomRange>> pickDayRange(DialogHost& dialogs, std::shared_ptr<const AppLocalizations> strings,
                                              Instant now);
Task<std::optional<CustomRange>> pickYearMonthRange(DialogHost& dialogs,
                                                    std::shared_ptr<const AppLocalizations> strings,
                                                    CustomGrain grain, Instant now);

}  // namespace kelvara
