#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <memory>

#include "app/core/tag_field/tag_autocomplete_field.h"

namespace kelvara {

class ScreenContext;
class Subscription;

// The row above the todo list: one line, #tags included, planted on Enter, and the button that
// opens the settings page. Its texts follow the language.
class AddTaskBar : public Gtk::Box {
 public:
  explicit AddTaskBar(ScreenContext& context);
  ~AddTaskBar() override;

  TagAutocompleteField& field() { return _field; }
  Gtk::Button& settingsButton() { return _settings; }

 private:
  void _addTask();

  ScreenContext& _context;
  TagAutocompleteField _field;
  Gtk::Button _settings;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  std::unique_ptr<Subscription> _stringsWatch;
};

}  // namespace kelvara
