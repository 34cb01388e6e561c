// The application library's exported entry point: binds the toolkit, connects the desktop
// services that need the host's plugins, and runs the start-up sequence on the main loop.
#include <gtkmm.h>

#include "app/base/log.h"
#include "app/base/task.h"
#include "app/core/audio/audio_service.h"
#include "app/core/audio/plugin_audio_player.h"
#include "app/core/notifications/notification_service.h"
#include "app/core/ui/popover_accessibles.h"
#include "app/shell/kelvara_app.h"
#include "app/shell/startup.h"
#include "app/shell/startup_failure_screen.h"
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

void runRootView(kelvara::RunningApp& app) {
  app.rootView = std::make_shared<kelvara::KelvaraApp>(app.view, *app.container);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void kelvara_app_main(kelvara::engine::View& view) {
  Gtk::Main::init_gtkmm_internals();
  kelvara::installPopoverAccessibles();
  kelvara::runGuarded("Window raise set-up", [&] { connectWindowShow(view); });
  kelvara::runGuarded("Bell player set-up", [&] { connectBellPlayer(view); });
  // What start-up makes lives until the process ends: the container is never disposed.
  static kelvara::RunningApp* app = nullptr;
  app = new kelvara::RunningApp(view);
  kelvara::StartupSteps steps;
  steps.runRootView = runRootView;
  kelvara::detach(kelvara::runStartup(*app, std::move(steps)), "Start-up", [&view](std::exception_ptr error) {
    // A person who started the program from a menu sees why it did not start.
    try {
      kelvara::showStartupFailure(*app, error);
    } catch (...) {
      kelvara::debugLog("Start-up failure window not shown: " + kelvara::describeCurrentException());
      view.reportStartupFailure(kelvara::describeException(error));
    }
  });
}
