#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <cstdint>
#include <functional>

#include "app/features/tasks/reminder_model.h"

namespace kelvara {

// The edit sheet's reminder row: a bell, "Reminder time" and the form for the deadline. It
// renders a ReminderForm and forwards the choices; it keeps no reminder of its own. In a narrow
// sheet the form moves under the label.
class ReminderEditor : public Gtk::FlowBox {
 public:
  struct Actions {
    std::function<void(int64_t days)> onDays;      // -1 clears
    std::function<void(int64_t value)> onSecond;   // hour, or minutes before
    std::function<void()> onClear;                 // the custom summary's close mark
    std::function<void()> onCustom;                // "Custom…" or a click on the summary
  };

  ReminderEditor(std::string label, Actions actions);

  void show(const ReminderForm& form);

  Gtk::ComboBoxText& daysChoice() { return _days; }
  Gtk::ComboBoxText& secondChoice() { return _second; }
  Gtk::Button& customSummary() { return _summary; }
  Gtk::Button& customClear() { return _clear; }
  const ReminderForm& form() const { return _form; }

 private:
  void _onDaysChanged();
  void _onSecondChanged();

  Actions _actions;
  ReminderForm _form;
  bool _filling = false;
  Gtk::Box _labelBox{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Image _bell;
  Gtk::Label _label;
  Gtk::Box _controls{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::ComboBoxText _days;
  Gtk::ComboBoxText _second;
  Gtk::Box _custom{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Button _summary;
  Gtk::Label _summaryText;
  Gtk::Button _clear;
};

}  // namespace kelvara
