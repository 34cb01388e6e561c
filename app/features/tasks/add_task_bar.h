#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <memory>
#include <string>

#include "app/core/tag_field/tag_autocomplete_field.h"
#include "app/features/tasks/unplanted_lines.h"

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
  // A line whose planting failed for `reason`: back into the field when it is empty, else it
  // waits there until the field is empty; the message names it either way.
  void takeBack(const std::string& typed, const std::string& reason);

 private:
  void _addTask();
  void _restoreWaitingLine();
  void _putIntoField(const std::string& line);

  ScreenContext& _context;
  TagAutocompleteField _field;
  Gtk::Button _settings;
  UnplantedLines _unplanted;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  std::unique_ptr<Subscription> _stringsWatch;
};

}  // namespace kelvara
