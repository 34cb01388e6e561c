#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "engine/plugin_registry.h"

namespace kelvara {

// The native side of a home-screen widget: a key/value store the widget reads and a redraw
// request. No host on this desktop registers one, so the bridge's calls raise
// engine::MissingPluginError; tests register a recording one under kPluginName.
//
// As with the engine's plugins, each call completes later through its callback, from the
// main loop; a null error means done.
class HomeWidgetPlugin : public engine::Plugin {
 public:
  static constexpr const char* kPluginName = "home_widget";

  using Done = std::function<void(std::exception_ptr error)>;
  using ValueDone = std::function<void(std::optional<std::string> value, std::exception_ptr error)>;

  virtual void saveWidgetData(const std::string& key, const std::string& value, Done done) = 0;
  // The stored text, or none when the key was never written.
  virtual void getWidgetData(const std::string& key, ValueDone done) = 0;
  // Asks the widget named `providerName` to read its data again.
  virtual void updateWidget(const std::string& providerName, Done done) = 0;
};

}  // namespace kelvara
