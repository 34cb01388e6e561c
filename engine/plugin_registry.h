#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvara::engine {

class View;

// Every native plugin derives from this; the typed interfaces are in plugin_interfaces.h.
class Plugin {
 public:
  virtual ~Plugin() = default;
};

// Raised when app code calls a plugin that this host does not carry (or that does not
// implement the asked-for interface), e.g. the home-screen widget bridge on Linux.
class MissingPluginError : public std::runtime_error {
 public:
  explicit MissingPluginError(std::string pluginName);
  const std::string& pluginName() const { return _pluginName; }

 private:
  std::string _pluginName;
};

class PluginRegistrar;

// The plugins of one view, looked up by the plugin's name. Tests put fakes in the same way
// the host puts the real plugins. UI thread only.
class PluginRegistry {
 public:
  explicit PluginRegistry(View* view = nullptr) : _view(view) {}
  PluginRegistry(const PluginRegistry&) = delete;
  PluginRegistry& operator=(const PluginRegistry&) = delete;
  ~PluginRegistry() { clear(); }

  // Registers `plugin` under `name`, replacing an earlier one of that name.
  void add(std::string name, std::shared_ptr<Plugin> plugin);
  bool contains(std::string_view name) const { return findPlugin(name) != nullptr; }
  // The names in registration order.
  std::vector<std::string> names() const;
  // Drops every plugin, the last registered first.
  void clear();

  // The plugin registered under `name` as a T, or null when there is none (or it is no T).
  template <typename T>
  std::shared_ptr<T> find(std::string_view name) const {
    return std::dynamic_pointer_cast<T>(findPlugin(name));
  }
  template <typename T>
  std::shared_ptr<T> find() const {
    return find<T>(T::kPluginName);
  }

  // Like find, but a missing plugin raises MissingPluginError. Holding the pointer keeps
  // the plugin alive past its view (its calls then raise instead of touching freed memory).
  template <typename T>
  std::shared_ptr<T> require(std::string_view name) const {
    auto plugin = find<T>(name);
    if (!plugin) throw MissingPluginError(std::string(name));
    return plugin;
  }
  template <typename T>
  std::shared_ptr<T> require() const {
    return require<T>(T::kPluginName);
  }

  // The registrar a plugin's registration function receives; release it when done.
  std::unique_ptr<PluginRegistrar> registrarForPlugin(std::string name);

 private:
  std::shared_ptr<Plugin> findPlugin(std::string_view name) const;

  View* _view;
  std::vector<std::pair<std::string, std::shared_ptr<Plugin>>> _plugins;
};

// What a plugin's registration function gets: the view it serves (its window and
// application) and the place to publish its implementation under its own name.
class PluginRegistrar {
 public:
  PluginRegistrar(PluginRegistry& registry, std::string pluginName, View* view)
      : _registry(registry), _pluginName(std::move(pluginName)), _view(view) {}

  const std::string& pluginName() const { return _pluginName; }
  View* view() const { return _view; }
  // The view's toplevel window, or null when the view is in none (or there is no view).
  GtkWindow* window() const;
  // The application owning that window, else the process's default application, or null.
  GApplication* application() const;
  void publish(std::shared_ptr<Plugin> plugin) { _registry.add(_pluginName, std::move(plugin)); }

 private:
  PluginRegistry& _registry;
  std::string _pluginName;
  View* _view;
};

}  // namespace kelvara::engine
