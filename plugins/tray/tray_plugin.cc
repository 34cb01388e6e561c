/*
 * Publishes a TrayPlugin, whose listeners are kept but never called.
 */
#include "plugins/tray/tray_plugin.h"

namespace kelvara::plugins {

void registerTrayPlugin(engine::PluginRegistrar& registrar) { registrar.publish(std::make_shared<TrayPlugin>()); }

}  // namespace kelvara::plugins
