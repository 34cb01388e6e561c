#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <string>

#include "app/base/completion.h"
#include "app/base/task.h"

namespace kelvara {

class AppLocalizations;

namespace engine {
class View;
}

// The break-end dialog's texts in the language of the strings.
struct BreakEndTexts {
  std::string title, message, restAgain, startNext;
  static BreakEndTexts of(const AppLocalizations& strings);
};

// The break-end dialog: a card over a backdrop in the view's overlay layer that only its two
// buttons close (neither a click beside it nor Escape does). Each button runs its action and
// then closes the card; a click while an action runs does nothing.
class BreakEndCard : public std::enable_shared_from_this<BreakEndCard> {
 public:
  using Action = std::function<Task<void>()>;

  BreakEndCard(engine::View& view, const BreakEndTexts& texts, Action restAgain, Action startNext);
  ~BreakEndCard();
  BreakEndCard(const BreakEndCard&) = delete;
  BreakEndCard& operator=(const BreakEndCard&) = delete;

  // Puts the card into the overlay and gives the filled button the focus.
  void show();
  // Completes once the card has closed.
  Completion<> closedSignal() const { return _closed; }
  // Takes the card away (the shell is going); no action runs.
  void close();
  bool isOpen() const { return _open; }

  Gtk::Button& restButton() { return _rest; }
  Gtk::Button& startButton() { return _start; }
  Gtk::Widget& backdrop() { return _backdrop; }

 private:
  void _run(const Action& action);

  engine::View& _view;
  Action _restAgain, _startNext;
  Gtk::EventBox _backdrop;
  Gtk::Box _card{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Label _title, _message;
  Gtk::Box _buttons{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button _rest, _start;
  Completion<> _closed;
  bool _open = false;
  bool _busy = false;
};

}  // namespace kelvara
