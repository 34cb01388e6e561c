#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/base/task.h"

namespace kelvara {

namespace engine {
class PluginRegistry;
}
class HomeWidgetPlugin;

// The program's way to the home-screen widget, over the plugin of that name in the view's
// registry. Without that plugin (always so on this desktop) every call raises
// engine::MissingPluginError from the awaited task. Cheap to copy.
class HomeWidgetBridge {
 public:
  // The name the widget is registered under, given with every redraw request.
  static constexpr const char* kProviderName = "TomatoWidgetProvider";

  explicit HomeWidgetBridge(const engine::PluginRegistry& registry);
  explicit HomeWidgetBridge(std::shared_ptr<HomeWidgetPlugin> plugin);

  // Hands every entry to the widget store at once, then waits for all of them; the first
  // failure is raised once all have answered.
  Task<void> saveWidgetData(std::vector<std::pair<std::string, std::string>> entries) const;
  Task<std::optional<std::string>> getWidgetData(std::string key) const;
  // Asks the widget to redraw from its data.
  Task<void> updateWidget() const;

 private:
  std::shared_ptr<HomeWidgetPlugin> _plugin;
};

}  // namespace kelvara
