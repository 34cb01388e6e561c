/*
 * Keeps one view's plugins as name/plugin pairs in registration order and finds them by a linear
 * search. A registrar gives a plugin's registration function the registry's view and publishes
 * into the registry through add.
 */
#include "engine/plugin_registry.h"

#include <algorithm>

#include "engine/view.h"

namespace kelvara::engine {

MissingPluginError::MissingPluginError(std::string pluginName)
    : std::runtime_error("No implementation found for plugin \"" + pluginName + "\""),
      _pluginName(std::move(pluginName)) {}

void PluginRegistry::add(std::string name, std::shared_ptr<Plugin> plugin) {
  // A replaced plugin keeps its original position, so names() still reports it where it was first
  // registered.
  auto it = std::find_if(_plugins.begin(), _plugins.end(), [&](const auto& entry) { return entry.first == name; });
  if (it != _plugins.end()) {
    it->second = std::move(plugin);
  } else {
    _plugins.emplace_back(std::move(name), std::move(plugin));
  }
}

std::vector<std::string> PluginRegistry::names() const {
  std::vector<std::string> result;
  for (const auto& entry : _plugins) result.push_back(entry.first);
  return result;
}

void PluginRegistry::clear() {
  // Each plugin is moved out before pop_back, so its destructor runs after the vector no longer
  // holds it; the last-registered plugin goes first.
  while (!_plugins.empty()) {
    auto last = std::move(_plugins.back());
    _plugins.pop_back();
  }
}

std::shared_ptr<Plugin> PluginRegistry::findPlugin(std::string_view name) const {
  for (const auto& entry : _plugins) {
    if (entry.first == name) return entry.second;
  }
  return nullptr;
}

std::unique_ptr<PluginRegistrar> PluginRegistry::registrarForPlugin(std::string name) {
  return std::make_unique<PluginRegistrar>(*this, std::move(name), _view);
}

GtkWindow* PluginRegistrar::window() const { return _view ? _view->window() : nullptr; }

// Prefers the window's own application and falls back to the process default, which may itself be
// null.
GApplication* PluginRegistrar::application() const {
  if (GtkWindow* window = this->window()) {
    if (GtkApplication* app = gtk_window_get_application(window)) return G_APPLICATION(app);
  }
  return g_application_get_default();
}

}  // namespace kelvara::engine
