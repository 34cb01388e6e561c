// The application library's exported entry point. Until the full start-up sequence lands it
// initialises the toolkit binding, connects the desktop services it already has, and shows
// a placeholder root view.
#include <gtkmm.h>

#include "app/base/log.h"
#include "app/base/task.h"
#include "app/core/audio/audio_service.h"
#include "app/core/audio/plugin_audio_player.h"
#include "app/core/notifications/notification_service.h"
#include "engine/host_api.h"

namespace {

// A notification click raises the window through the window manager after the shell call.
void connectWindowShow(kelvara::engine::View& view) {
  std::weak_ptr<kelvara::engine::WindowManager> windows = view.registry().find<kelvara::engine::WindowManager>();
  kelvara::NotificationService::instance().windowActivator().setShowWindow([windows] {
    if (auto window = windows.lock()) window->show();
  });
}

// Bells ring on players of the audio plugin; without the plugin they stay silent.
void connectBellPlayer(kelvara::engine::View& view) {
  kelvara::AudioService::instance().setPlayerFactory(
      kelvara::pluginPlayerFactory(view.registry().find<kelvara::engine::AudioPlayback>()));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void kelvara_app_main(kelvara::engine::View& view) {
  Gtk::Main::init_gtkmm_internals();
  kelvara::runGuarded("Window raise set-up", [&] { connectWindowShow(view); });
  kelvara::runGuarded("Bell player set-up", [&] { connectBellPlayer(view); });
  // Without a session bus the program runs on; notifications are then simply not posted.
  kelvara::detach(kelvara::NotificationService::instance().initForStartup(), "Notifications");
  auto* label = Gtk::manage(new Gtk::Label("Kelvara"));
  view.setRoot(GTK_WIDGET(label->gobj()));
}
