#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/togglebutton.h>

#include <array>
#include <string>

#include "app/core/ui/month_calendar_model.h"

namespace kelvara {

// A month grid over a MonthCalendarModel it does not own: the month's name with buttons to
// page, the weekday row and a button per day, all in the program's language. Unavailable
// days are insensitive. Keys: the arrows move between days, Space or Enter picks, Page Up and
// Page Down or Control with Left and Right page a month, Shift with Page Up and Page Down a
// year. Only the keyboard's day takes the focus, so Tab passes the grid in one step.
class MonthCalendar : public Gtk::Box {
 public:
  MonthCalendar(MonthCalendarModel& model, std::string localeName);

  // After the user picked a day or paged.
  sigc::signal<void()>& signal_changed() { return _changed; }
  // Shows the model again, after its owner changed it.
  void render();
  // Gives the keyboard focus to the keyboard's day.
  void focusKeyboardDay();

  Gtk::Button& previousButton() { return _previous; }
  Gtk::Button& nextButton() { return _next; }
  Gtk::Label& title() { return _title; }
  const std::array<Gtk::Label, 7>& weekdayLabels() const { return _weekdays; }
  // The button of `day` of the shown month; none for another day.
  Gtk::ToggleButton* dayButton(int day);

 private:
  Gtk::Button& _setUpPaging(Gtk::Button& button, const char* icon, const std::string& label, int months);
  bool _onKey(GdkEventKey* event);
  bool _dayHasFocus() const;
  void _page(int months);
  void _moveCursor(int days);
  void _pick(int cell);
  void _afterChange(bool focusCursor);

  MonthCalendarModel& _model;
  std::string _localeName;
  Gtk::Box _header{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Button _previous, _next;
  Gtk::Label _title;
  Gtk::Grid _grid;
  std::array<Gtk::Label, 7> _weekdays;
  std::array<Gtk::ToggleButton, MonthCalendarModel::kCells> _cells;
  bool _rendering = false;
  sigc::signal<void()> _changed;
};

}  // namespace kelvara
