#pragma once

#include "engine/plugin_interfaces.h"

namespace kelvara::plugins {

// Listened to by the main shell, never emitting: the program's tray item is its own D-Bus
// client, so no native tray icon exists to report clicks.
class TrayPlugin : public engine::TrayEvents {
 public:
  engine::Connection listen(std::function<void(engine::TrayEvent)> listener) override {
    return _listeners.add(std::move(listener));
  }
  size_t listenerCount() const { return _listeners.size(); }

 private:
  engine::CallbackList<engine::TrayEvent> _listeners{"tray listener"};
};

void registerTrayPlugin(engine::PluginRegistrar& registrar);

}  // namespace kelvara::plugins
