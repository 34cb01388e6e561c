#pragma once

#include <gtkmm/box.h>

#include <memory>

namespace kelvara {

class ScreenContext;

// The Preferences page, pushed over the shell: the settings record as collapsible groups of
// controls, each change handed to the settings notifier. A spinner until the first record,
// the error when it cannot be loaded.
class SettingsScreen final : public Gtk::Box {
 public:
  explicit SettingsScreen(ScreenContext& context);
  ~SettingsScreen() override;

 private:
  struct Page;
  std::unique_ptr<Page> _page;
};

// Pushes the Preferences page onto the navigator. It brings its own toolbar (its title and a
// close button), so the navigator adds no header of its own.
void pushSettingsScreen(ScreenContext& context);

}  // namespace kelvara
