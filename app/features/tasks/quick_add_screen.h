#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/base/task.h"
#include "app/data/local/task_row.h"
#include "app/features/timer/timer_state.h"

namespace kelvara {

class ScreenContext;

// Feeds the home-screen widget after a plant: the open todos, all todos and the timer.
using HomeWidgetPush = std::function<Task<void>(std::vector<TaskRow> active, std::vector<TaskRow> all, TimerState timer)>;
// The push while this desktop has no home-screen widget: it reports "not available".
HomeWidgetPush homeWidgetUnavailable();

// The card shown instead of the shell for the quick-add route: one plain line (no tag
// highlighting), Cancel and Plant over a dimmed backdrop. Planting closes the application.
class QuickAddScreen : public Gtk::Overlay {
 public:
  explicit QuickAddScreen(ScreenContext& context, HomeWidgetPush pushHomeWidget = homeWidgetUnavailable());
  ~QuickAddScreen() override;

  Gtk::Entry& entry() { return _entry; }
  bool saving() const { return _saving; }

 private:
  void _save();
  void _close();
  void _setSaving(bool saving);
  static Task<void> _plant(QuickAddScreen* self, std::weak_ptr<bool> alive, std::string title);

  ScreenContext& _context;
  HomeWidgetPush _pushHomeWidget;
  Gtk::EventBox _backdrop;
  Gtk::EventBox _card;
  Gtk::Box _content{Gtk::ORIENTATION_VERTICAL, 16};
  Gtk::Entry _entry;
  Gtk::Box _buttons{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button _cancel;
  Gtk::Button _plantButton;
  bool _saving = false;
  bool _focused = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace kelvara
