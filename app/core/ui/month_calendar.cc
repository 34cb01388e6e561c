/*
 * Builds the calendar widget and drives it from its model. The constructor lays out a header with
 * two paging buttons and the title, a weekday row and 42 toggle buttons, then renders. Clicks, the
 * paging buttons and the key handler change the model through _page, _moveCursor or _pick, and
 * each of these ends in _afterChange, which renders again, moves the focus where needed and emits
 * the changed signal. render reads every value from the model, so the widget keeps no date of its
 * own, and the _rendering flag lets it tell its own button updates from user clicks.
 */
#include "app/core/ui/month_calendar.h"

#include <gdk/gdkkeysyms.h>

#include <utility>

#include "app/base/log.h"
#include "app/core/theme_css.h"
#include "app/core/ui/month_calendar_texts.h"

namespace kelvara {

MonthCalendar::MonthCalendar(MonthCalendarModel& model, std::string localeName)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4), _model(model), _localeName(std::move(localeName)) {
  _title.set_name("calendar-title");
  _title.set_hexpand(true);
  _title.get_style_context()->add_class(textStyleClass(TextStyleRole::titleSmall));
  // _setUpPaging returns the button it prepared, so it can be packed in the same call; -1 and 1
  // are the months each click pages by.
  _header.pack_start(_setUpPaging(_previous, "go-previous-symbolic", previousMonthLabel(_localeName), -1),
                     Gtk::PACK_SHRINK);
  _header.pack_start(_title, Gtk::PACK_EXPAND_WIDGET);
  _header.pack_start(_setUpPaging(_next, "go-next-symbolic", nextMonthLabel(_localeName), 1), Gtk::PACK_SHRINK);
  _previous.set_name("calendar-previous-month");
  _next.set_name("calendar-next-month");
  pack_start(_header, Gtk::PACK_SHRINK);

  _grid.set_column_homogeneous(true);
  _grid.set_row_spacing(2);
  // Row 0 holds the weekday names, with Monday in column 0, to match the model's Monday-first
  // cells.
  const std::array<std::string, 7> names = monthCalendarWeekdays(_localeName);
  for (int column = 0; column < 7; ++column) {
    Gtk::Label& label = _weekdays[column];
    label.set_text(names[column]);
    label.set_name("calendar-weekday");
    label.get_style_context()->add_class(textStyleClass(TextStyleRole::labelSmall));
    label.get_style_context()->add_class(theme_class::hint);
    _grid.attach(label, column, 0);
  }
  for (int cell = 0; cell < MonthCalendarModel::kCells; ++cell) {
    Gtk::ToggleButton& button = _cells[cell];
    // The cell is drawn as a plain button that stays pressed, not as a check box with an
    // indicator.
    button.set_mode(false);
    button.get_style_context()->add_class(theme_class::calendarDay);
    button.set_halign(Gtk::ALIGN_CENTER);
    // render's set_active on a toggle button also emits clicked; the _rendering check keeps those
    // from being taken as picks.
    button.signal_clicked().connect([this, cell] {
      if (_rendering) return;
      runGuarded("calendar day", [this, cell] { _pick(cell); });
    });
    // Cells run row by row below the weekday row: cell 9 goes to column 2, row 2, the second
    // week's Wednesday.
    _grid.attach(button, cell % 7, 1 + cell / 7);
  }
  pack_start(_grid, Gtk::PACK_SHRINK);
  // Keys reach the calendar from whichever of its buttons has the focus.
  signal_key_press_event().connect([this](GdkEventKey* event) { return _onKey(event); }, false);
  render();
}

Gtk::Button& MonthCalendar::_setUpPaging(Gtk::Button& button, const char* icon, const std::string& label,
                                         int months) {
  button.set_image_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  button.set_relief(Gtk::RELIEF_NONE);
  button.set_tooltip_text(label);
  button.get_accessible()->set_name(label);
  button.get_style_context()->add_class(theme_class::iconButton);
  button.signal_clicked().connect([this, months] { runGuarded("calendar paging", [this, months] { _page(months); }); });
  return button;
}

void MonthCalendar::render() {
  // The old value is restored rather than set to false, so a render inside another render leaves
  // the outer guard in place.
  const bool wasRendering = std::exchange(_rendering, true);
  _title.set_text(monthCalendarTitle(_localeName, _model.shownYear(), _model.shownMonth()));
  _previous.set_sensitive(_model.canPage(-1));
  _next.set_sensitive(_model.canPage(1));
  const int marked = _model.markedDay();
  for (int cell = 0; cell < MonthCalendarModel::kCells; ++cell) {
    Gtk::ToggleButton& button = _cells[cell];
    const int day = _model.dayInCell(cell);
    // A cell outside the month keeps its place, so the grid is six weeks tall in every month.
    button.set_child_visible(day != 0);
    button.set_label(day ? std::to_string(day) : "");
    button.set_name(day ? "calendar-day-" + std::to_string(day) : "calendar-blank");
    // Only days the model calls available can be clicked; a blank cell is insensitive as well as
    // hidden.
    button.set_sensitive(day != 0 && _model.isAvailable(day));
    button.set_active(day != 0 && day == marked);
    // Only one button in the grid can take the focus, so the key handler moves the focus between
    // days, not GTK's focus chain.
    button.set_can_focus(day != 0 && day == _model.cursorDay());
  }
  _rendering = wasRendering;
}

void MonthCalendar::focusKeyboardDay() {
  if (Gtk::ToggleButton* cursor = dayButton(_model.cursorDay())) cursor->grab_focus();
}

Gtk::ToggleButton* MonthCalendar::dayButton(int day) {
  for (int cell = 0; cell < MonthCalendarModel::kCells; ++cell) {
    // Day 0 never matches, so a blank cell is never returned; a day outside the shown month gives
    // null.
    if (day != 0 && _model.dayInCell(cell) == day) return &_cells[cell];
  }
  return nullptr;
}

bool MonthCalendar::_onKey(GdkEventKey* event) {
  // Lock keys are masked out, and Control or Shift counts only when it is the sole modifier held.
  const auto mods = event->state & gtk_accelerator_get_default_mod_mask();
  const bool control = mods == GDK_CONTROL_MASK;
  const bool shift = mods == GDK_SHIFT_MASK;
  // Starts as handled; each branch that does not use the key clears it, so the event goes on to
  // the focused widget's own handling.
  bool handled = true;
  runGuarded("calendar keys", [&] {
    switch (event->keyval) {
      case GDK_KEY_Page_Up:
      case GDK_KEY_KP_Page_Up:
        // With Shift the step is a whole year, 12 months back.
        if (mods == 0 || shift) _page(shift ? -12 : -1); else handled = false;
        break;
      case GDK_KEY_Page_Down:
      case GDK_KEY_KP_Page_Down:
        if (mods == 0 || shift) _page(shift ? 12 : 1); else handled = false;
        break;
      case GDK_KEY_Left:
      case GDK_KEY_KP_Left:
        // Control+Left pages from any focused button, but plain arrows move the day only from a
        // day button, so elsewhere they keep their usual effect.
        if (control) _page(-1);
        else if (mods == 0 && _dayHasFocus()) _moveCursor(-1);
        else handled = false;
        break;
      case GDK_KEY_Right:
      case GDK_KEY_KP_Right:
        if (control) _page(1);
        else if (mods == 0 && _dayHasFocus()) _moveCursor(1);
        else handled = false;
        break;
      case GDK_KEY_Up:
      case GDK_KEY_KP_Up:
        if (mods == 0 && _dayHasFocus()) _moveCursor(-7); else handled = false;
        break;
      case GDK_KEY_Down:
      case GDK_KEY_KP_Down:
        if (mods == 0 && _dayHasFocus()) _moveCursor(7); else handled = false;
        break;
      default: handled = false;
    }
  });
  return handled;
}

bool MonthCalendar::_dayHasFocus() const {
  for (const Gtk::ToggleButton& button : _cells) {
    if (button.has_focus()) return true;
  }
  return false;
}

void MonthCalendar::_page(int months) {
  // If a day button has the focus now, the keyboard's day in the new month takes it; otherwise the
  // focus stays on the paging button unless that button can page no further.
  const bool focusCursor = _dayHasFocus();
  _model.pageBy(months);
  _afterChange(focusCursor);
}

void MonthCalendar::_moveCursor(int days) {
  _model.moveCursor(days);
  // Arrow keys reach this only from a focused day, so the focus follows the moved day.
  _afterChange(true);
}

void MonthCalendar::_pick(int cell) {
  // An unavailable day cannot be clicked; the model refuses it all the same.
  _model.pick(_model.dayInCell(cell));
  // After a successful pick the keyboard's day is the picked day, so the focus lands on it.
  _afterChange(true);
}

void MonthCalendar::_afterChange(bool focusCursor) {
  // Read before render, which may make a paging button insensitive at an end of the range.
  const bool onPrevious = _previous.has_focus(), onNext = _next.has_focus();
  render();
  // A paging button that can page no further lets go of the focus: the keyboard's day takes it.
  if (focusCursor || (onPrevious && !_previous.get_sensitive()) || (onNext && !_next.get_sensitive())) {
    focusKeyboardDay();
  }
  // Emitted last, after the render and the focus move, so listeners see the updated widget.
  _changed.emit();
}

}  // namespace kelvara
