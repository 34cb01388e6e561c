/*
 * Registers each native plugin under its name, each through a registrar that the view's registry
 * makes for it.
 */
#include "runner/generated_plugin_registrant.h"

#include "plugins/app_bridge/app_bridge_plugin.h"
#include "plugins/audio_player/audio_player_plugin.h"
#include "plugins/screen/screen_plugin.h"
#include "plugins/sqlite/sqlite_plugin.h"
#include "plugins/tray/tray_plugin.h"
#include "plugins/url_launcher/url_launcher_plugin.h"
#include "plugins/window_manager/window_manager_plugin.h"

void register_plugins(kelvara::engine::PluginRegistry* registry) {
  using namespace kelvara::plugins;
  // A name and a plain function pointer, so the table below can be constexpr.
  struct Entry {
    const char* name;
    void (*registerWith)(kelvara::engine::PluginRegistrar&);
  };
  // Plugins are registered in this order, each under its own name.
  static constexpr Entry kPlugins[] = {
      {"audio_player", registerAudioPlayerPlugin}, {"app_bridge", registerAppBridgePlugin},
      {"screen", registerScreenPlugin},            {"sqlite", registerSqlitePlugin},
      {"tray", registerTrayPlugin},                {"url_launcher", registerUrlLauncherPlugin},
      {"window_manager", registerWindowManagerPlugin},
  };
  for (const Entry& plugin : kPlugins) {
    // The registrar lives only for this iteration; the register functions shown take what they
    // need, window() and publish, during the call.
    std::unique_ptr<kelvara::engine::PluginRegistrar> registrar = registry->registrarForPlugin(plugin.name);
    plugin.registerWith(*registrar);
  }
}
