#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/stack.h>
#include <gtkmm/switch.h>
#include <gtkmm/togglebutton.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/task.h"
#include "app/core/ui/modal_result.h"
#include "app/core/ui/month_calendar.h"
#include "app/features/tasks/schedule_model.h"

namespace kelvara {

// Used here only by reference or inside a shared_ptr, so forward declarations are enough.
class AppLocalizations;
class ScreenContext;

// The sheet in which a todo gets its deadline: one day on a calendar, or a repeat rule with its
// end, either for the whole day or at a time. It renders a ScheduleModel and forwards input to
// it; it writes nothing.
class ScheduleSheet : public Gtk::Box {
 public:
  // Shows the sheet over the window; yields the result of OK, none for every other close.
  static Task<std::optional<ScheduleResult>> show(ScreenContext& context, bool repeatAllowed,
                                                  std::optional<DateTime> deadline, std::optional<bool> wholeDay,
                                                  std::optional<std::string> repeatType,
                                                  std::optional<std::vector<int64_t>> repeatDays,
                                                  std::optional<DateTime> endsOn, std::optional<int64_t> maxCount);

  // The sheet keeps its own copy of `result`; finishing that copy is how a close reaches the code
  // awaiting the presentation.
  ScheduleSheet(ScreenContext& context, const ScheduleInputs& inputs, ModalResult<ScheduleResult> result);
  ~ScheduleSheet() override;

  // Read-only view of the model, so its state can be checked without going through the widgets.
  const ScheduleModel& model() const { return _model; }

 private:
  // Takes the same text in its English and its Chinese form.
  std::string _text(const char* english, const char* chinese) const;
  DateTime _now() const;
  void _build();
  Gtk::Widget& _buildModeChoice();
  Gtk::Widget& _buildOneOffBody();
  Gtk::Widget& _buildRepeatBody();
  Gtk::Widget& _buildTimeRow();
  Gtk::Widget& _buildEndSection();
  void _refresh();
  bool _use12Hour() const;
  void _pickTime();
  void _pickEndDate();
  void _confirm();

  // Held by reference: the context must outlive the sheet.
  ScreenContext& _context;
  std::shared_ptr<const AppLocalizations> _strings;
  ScheduleModel _model;
  ModalResult<ScheduleResult> _result;
  // A weak_ptr taken from this flag expires once every shared copy, including the sheet's own, is
  // gone.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  bool _syncing = false;

  Gtk::Box _header{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label _title;
  Gtk::Button _close;
  Gtk::Box _modes{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::RadioButton _oneOffMode;
  Gtk::RadioButton _repeatMode;
  Gtk::Stack _bodies;
  Gtk::Box _oneOffBody{Gtk::ORIENTATION_VERTICAL, 0};
  MonthCalendar _calendar;
  Gtk::Box _repeatBody{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::FlowBox _kinds;
  // Each repeat-kind chip paired with its string; the unique_ptrs own the buttons that _kinds
  // displays.
  std::vector<std::pair<std::string, std::unique_ptr<Gtk::RadioButton>>> _kindChips;
  Gtk::Box _weekdays{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::FlowBox _weekdayChips;
  // Owns the weekday toggles shown in _weekdayChips.
  std::vector<std::unique_ptr<Gtk::ToggleButton>> _weekdayButtons;
  Gtk::Box _monthDays{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Grid _monthDayGrid;
  // Owns the day-of-month toggles laid out in _monthDayGrid.
  std::vector<std::unique_ptr<Gtk::ToggleButton>> _monthDayButtons;
  Gtk::Box _timeSection{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Switch _allDay;
  Gtk::Button _timeRow;
  Gtk::Label _timeValue;
  Gtk::Box _endSection{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::RadioButton _endNever;
  Gtk::RadioButton _endCount;
  Gtk::Entry _countEntry;
  Gtk::RadioButton _endDate;
  Gtk::Button _endDateButton;
  Gtk::Box _actions{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button _cancel;
  Gtk::Button _ok;
};

}  // namespace kelvara
