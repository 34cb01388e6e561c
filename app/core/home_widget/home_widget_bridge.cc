/*
 * Adapts the callback-based widget plugin to awaitable tasks. Each call checks that the plugin
 * exists, hands it a callback that settles a Completion, and awaits that Completion.
 * saveWidgetData hands over every save before awaiting any, and keeps only the first error.
 */
#include "app/core/home_widget/home_widget_bridge.h"

#include "app/base/completion.h"
#include "app/core/home_widget/home_widget_plugin.h"
#include "engine/plugin_registry.h"

namespace kelvara {
namespace {

std::shared_ptr<HomeWidgetPlugin> requirePlugin(const std::shared_ptr<HomeWidgetPlugin>& plugin) {
  // The registry may have no plugin of this type, so null becomes a MissingPluginError named after
  // kPluginName.
  if (!plugin) throw engine::MissingPluginError(HomeWidgetPlugin::kPluginName);
  return plugin;
}

// Turns a plugin Done callback into settling `done`: a non-null error fails it, and a null error
// completes it.
HomeWidgetPlugin::Done completing(Completion<void> done) {
  return [done](std::exception_ptr error) mutable {
    if (error) {
      done.setError(error);
    } else {
      done.setValue();
    }
  };
}

}  // namespace

HomeWidgetBridge::HomeWidgetBridge(const engine::PluginRegistry& registry)
    : _plugin(registry.find<HomeWidgetPlugin>()) {}

HomeWidgetBridge::HomeWidgetBridge(std::shared_ptr<HomeWidgetPlugin> plugin) : _plugin(std::move(plugin)) {}

Task<void> HomeWidgetBridge::saveWidgetData(std::vector<std::pair<std::string, std::string>> entries) const {
  auto plugin = requirePlugin(_plugin);
  std::vector<Completion<void>> saves;
  for (const auto& [key, value] : entries) {
    Completion<void> done;
    plugin->saveWidgetData(key, value, completing(done));
    // Collected here so that every save is handed over before any is awaited.
    saves.push_back(done);
  }
  std::exception_ptr firstError;
  for (const auto& save : saves) {
    try {
      co_await save;
    } catch (...) {
      // Later failures are dropped, and waiting goes on so that every save has answered before the
      // first error is raised.
      if (!firstError) firstError = std::current_exception();
    }
  }
  if (firstError) std::rethrow_exception(firstError);
}

Task<std::optional<std::string>> HomeWidgetBridge::getWidgetData(std::string key) const {
  auto plugin = requirePlugin(_plugin);
  Completion<std::optional<std::string>> done;
  plugin->getWidgetData(key, [done](std::optional<std::string> value, std::exception_ptr error) mutable {
    if (error) {
      done.setError(error);
    } else {
      done.setValue(std::move(value));
    }
  });
  co_return co_await done;
}

Task<void> HomeWidgetBridge::updateWidget() const {
  auto plugin = requirePlugin(_plugin);
  Completion<void> done;
  plugin->updateWidget(kProviderName, completing(done));
  co_await done;
}

}  // namespace kelvara
