#pragma once

#include <gio/gio.h>

#include <deque>

#include "engine/plugin_interfaces.h"

namespace kelvara::plugins {

// Carries the application's command-line events to the application library: every launch's
// whole command line, the first one included, in arrival order. Command lines that arrive
// while nobody listens are kept until someone subscribes. Open requests are ignored.
class AppBridgePlugin : public engine::AppBridge {
 public:
  explicit AppBridgePlugin(GApplication* application);
  ~AppBridgePlugin() override;

  engine::Connection subscribe(std::function<void(const engine::CommandLine&)> listener) override;
  size_t pendingCount() const { return _pending.size(); }

 private:
  static int onCommandLine(GApplication* application, GApplicationCommandLine* commandLine, gpointer self);
  static void onOpen(GApplication* application, gpointer files, gint count, gchar* hint, gpointer self);
  void receive(engine::CommandLine commandLine);

  GApplication* _application;  // weak: null once finalised
  std::vector<gulong> _handlers;
  std::deque<engine::CommandLine> _pending;
  engine::CallbackList<engine::CommandLine> _listeners{"command-line listener"};
};

void registerAppBridgePlugin(engine::PluginRegistrar& registrar);

}  // namespace kelvara::plugins
