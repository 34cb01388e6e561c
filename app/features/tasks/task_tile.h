#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/flowboxchild.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/color.h"
#include "app/core/ui/start_packed_flow_box.h"
#include "app/data/local/task_row.h"
#include "app/features/tasks/pin_glyph.h"
#include "app/features/tasks/task_list_model.h"

namespace Gtk {
class Popover;
}  // namespace Gtk

namespace kelvara {

class AppLocalizations;
class PaintedIcon;

// One todo or sub-todo on the todo tab, rendered from the tab's rules: drag handle, completion
// circle, the text column (overdue badge, tagged title, pomodoro badge; deadline, reminder and
// sub-todo count), repeat mark, expand arrow, pin and menu. It forwards taps; it changes nothing.
// Its colours and the handle's fade come from styleSheet(), which the screen installs once.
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

  // Times of day as `clock` writes them.
  TaskTile(const AppLocalizations& strings, const ClockStyle& clock, Inputs inputs, Actions actions,
           const DateTime& now);
  ~TaskTile() override;

  // Shows another todo of the same kind, as a tile made for it would: a list whose rows on
  // screen are replaced keeps their widgets, which cost far more to make and put on screen than
  // to fill again.
  void retarget(const AppLocalizations& strings, const ClockStyle& clock, Inputs inputs, Actions actions,
                const DateTime& now);

  // The CSS of every tile: theme colours by class (one sheet for all tiles: a sheet per widget
  // makes each style context a cascade of its own, which is slow to build and to tear down)
  // and the drag handle's 120 ms fade.
  static const char* styleSheet();
  // Whether the drag handle is shown (the pointer is over a draggable tile).
  bool handleShown() const;
  // Turns the expand arrow and the count's arrow to match whether the sub-todos are shown.
  void setChildrenShown(bool shown);

  // The controls that take the keyboard focus; a rebuilt tile gives it back to the same one.
  enum class Part { circle, text, count, expand, pin, menu };
  std::optional<Part> partWithFocus(const Gtk::Widget* focus);
  void focusPart(Part part);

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
  Gtk::Button& expandButton() { return _expand; }
  Gtk::Button& pinButton() { return _pin; }
  PinGlyph& pinGlyph() { return _pinGlyph; }
  Gtk::Button& menuButton() { return _more; }
  // The menu's entries by value (the menu is made on first use).
  Gtk::Button* menuEntry(const std::string& value);
  // The menu's pop-up, or null before its first use.
  Gtk::Popover* menu() { return _menu; }

 protected:
  void on_unmap() override;

 private:
  enum Parts : unsigned { badge = 1, secondLine = 2, repeat = 4, expand = 8 };
  void _setUp(Parts part, const TaskListTexts& texts);
  // What the inputs decide: texts, colours, the parts a todo has and their accessible names.
  void _show(const AppLocalizations& strings, const ClockStyle& clock, const DateTime& now);
  void _fillSecondLine(std::vector<Gtk::FlowBoxChild*> cells);
  bool _drawCircle(const Cairo::RefPtr<Cairo::Context>& cr);
  // The title with its tags in front, the tags in the theme's current primary colour (set again
  // only when that changed).
  void _paintTitle();
  void _showHandle(bool shown);
  void _buildMenu();

  Inputs _inputs;
  Actions _actions;
  unsigned _partsSetUp = 0;
  bool _hovered = false;
  Gtk::Box _row{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::EventBox _handle;
  Gtk::Image _grip;
  Gtk::DrawingArea _circle;
  Gtk::EventBox _text;
  Gtk::Box _lines{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Box _firstLine{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::EventBox _overdue;
  Gtk::Label _overdueText;
  Gtk::Label _title;
  std::optional<Color> _titleTagColor;
  Gtk::Box _badge{Gtk::ORIENTATION_HORIZONTAL, 2};
  Gtk::Label _pomodoros;
  std::unique_ptr<PaintedIcon> _tomato;
  StartPackedFlowBox _secondLine;
  // Declared before the items in them: the items go first, then their cells.
  Gtk::FlowBoxChild _dueCell, _reminderCell, _countCell;
  std::vector<Gtk::FlowBoxChild*> _secondLineCells;  // in the line now, in order
  Gtk::Box _dueItem{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Box _reminderItem{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Image _calendar;
  Gtk::Label _due;
  Gtk::Image _bell;
  Gtk::Label _reminder;
  Gtk::Button _count;
  Gtk::Image _repeat;
  Gtk::Button _expand;
  Gtk::Button _pin;
  PinGlyph _pinGlyph{_inputs.todo.isPinned};
  Gtk::Button _more;
  // Made when first opened: a pop-up per tile registers with the window, which costs every
  // tile of a long list. The menu button owns it (and destroys it with itself).
  Gtk::Popover* _menu = nullptr;
  std::unique_ptr<Gtk::Box> _menuItems;
  std::vector<std::pair<std::string, std::unique_ptr<Gtk::Button>>> _entries;
  std::vector<TaskMenuEntry> _menuEntries;
};

}  // namespace kelvara
