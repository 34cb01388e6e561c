#include "plugins/app_bridge/app_bridge_plugin.h"

#include <stdexcept>

#include "engine/guard.h"

namespace kelvara::plugins {

AppBridgePlugin::AppBridgePlugin(GApplication* application) : _application(application) {
  if (!_application) throw std::invalid_argument("The application bridge needs an application");
  g_object_add_weak_pointer(G_OBJECT(_application), reinterpret_cast<gpointer*>(&_application));
  _handlers.push_back(g_signal_connect(_application, "command-line", G_CALLBACK(onCommandLine), this));
  _handlers.push_back(g_signal_connect(_application, "open", G_CALLBACK(onOpen), this));
}

AppBridgePlugin::~AppBridgePlugin() {
  if (!_application) return;
  for (gulong id : _handlers) g_signal_handler_disconnect(_application, id);
  g_object_remove_weak_pointer(G_OBJECT(_application), reinterpret_cast<gpointer*>(&_application));
}

engine::Connection AppBridgePlugin::subscribe(std::function<void(const engine::CommandLine&)> listener) {
  engine::Connection connection = _listeners.add(std::move(listener));
  while (!_pending.empty() && !_listeners.empty()) {
    engine::CommandLine next = std::move(_pending.front());
    _pending.pop_front();
    _listeners.emit(next);
  }
  return connection;
}

void AppBridgePlugin::receive(engine::CommandLine commandLine) {
  if (_listeners.empty()) {
    _pending.push_back(std::move(commandLine));
  } else {
    _listeners.emit(commandLine);
  }
}

// Answers at once and keeps nothing of the GApplicationCommandLine: a later launch waits
// for the object to be released before it ends.
int AppBridgePlugin::onCommandLine(GApplication*, GApplicationCommandLine* commandLine, gpointer data) {
  engine::guarded("command-line event", [&] {
    int argc = 0;
    gchar** argv = g_application_command_line_get_arguments(commandLine, &argc);
    engine::CommandLine arguments(argv, argv + argc);
    g_strfreev(argv);
    static_cast<AppBridgePlugin*>(data)->receive(std::move(arguments));
  });
  return 0;
}

// The application handles open requests (so GLib does not warn when one arrives) and the
// application library does not act on them.
void AppBridgePlugin::onOpen(GApplication*, gpointer, gint, gchar*, gpointer) {}

void registerAppBridgePlugin(engine::PluginRegistrar& registrar) {
  registrar.publish(std::make_shared<AppBridgePlugin>(registrar.application()));
}

}  // namespace kelvara::plugins
