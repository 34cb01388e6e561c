#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/data/local/task_row.h"

namespace kelvara {

class AppLocalizations;
class PaintedIcon;

// One todo or sub-todo on the todo tab, rendered from the tab's rules: drag handle, completion
// circle, the text column (overdue badge, tagged title, pomodoro badge; deadline, reminder and
// sub-todo count), repeat mark, expand arrow, pin and menu. It forwards taps; it changes nothing.
class TaskTile : public Gtk::EventBox {
 public:
  struct Inputs {
    TaskRow todo;
    std::vector<TaskRow> children;
    bool isSubtask = false;
    bool overdue = false;
    bool childrenShown = false;
    bool draggable = true;
  };
  struct Actions {
    std::function<void()> onComplete;
    std::function<void()> onOpen;
    std::function<void()> onToggleChildren;
    std::function<void()> onPin;
    std::function<void(const std::string& value)> onMenu;
  };

  TaskTile(const AppLocalizations& strings, Inputs inputs, Actions actions, const DateTime& now);
  ~TaskTile() override;

  const TaskRow& todo() const { return _inputs.todo; }
  Gtk::EventBox& handle() { return _handle; }
  Gtk::DrawingArea& circle() { return _circle; }
  Gtk::EventBox& textColumn() { return _text; }
  Gtk::Label& title() { return _title; }
  Gtk::Widget& overdueBadge() { return _overdue; }
  Gtk::Label& pomodoroText() { return _pomodoros; }
  Gtk::Label& dueText() { return _due; }
  Gtk::Label& reminderText() { return _reminder; }
  Gtk::Button& countButton() { return _count; }
  Gtk::Button& pinButton() { return _pin; }
  Gtk::MenuButton& menuButton() { return _more; }
  // The menu's entries by value, for the tests.
  Gtk::Button* menuEntry(const std::string& value);

 private:
  bool _drawCircle(const Cairo::RefPtr<Cairo::Context>& cr);

  Inputs _inputs;
  Actions _actions;
  Gtk::Box _row{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::EventBox _handle;
  Gtk::Image _grip;
  Gtk::EventBox _circleBox;
  Gtk::DrawingArea _circle;
  Gtk::EventBox _text;
  Gtk::Box _lines{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Box _firstLine{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::EventBox _overdue;
  Gtk::Label _overdueText;
  Gtk::Label _title;
  Gtk::Box _badge{Gtk::ORIENTATION_HORIZONTAL, 2};
  Gtk::Label _pomodoros;
  std::unique_ptr<PaintedIcon> _tomato;
  Gtk::Box _secondLine{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Image _calendar;
  Gtk::Label _due;
  Gtk::Image _bell;
  Gtk::Label _reminder;
  Gtk::Button _count;
  Gtk::Image _repeat;
  Gtk::Button _expand;
  Gtk::Button _pin;
  Gtk::MenuButton _more;
  Gtk::Popover _menu;
  Gtk::Box _menuItems{Gtk::ORIENTATION_VERTICAL, 0};
  std::vector<std::pair<std::string, std::unique_ptr<Gtk::Button>>> _entries;
};

}  // namespace kelvara
