#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/color_scheme_preference.h"
#include "app/core/tray/linux_sni_tray.h"
#include "app/shell/kelvara_app.h"
#include "engine/view.h"
#include "tests/support/recording_window_manager.h"
#include "tests/support/timer_engine_fixture.h"
#include "tests/support/timer_recording_sync.h"

namespace kelvara::testing {

// A desktop that prefers the light scheme and never changes.
class LightDesktop final : public ColorSchemePreference {
 public:
  bool prefersDark() const override { return false; }
  EventStream<>& changes() override { return _changes; }

 private:
  EventStream<> _changes;
};

// A tray that keeps what it is given and records each call.
class RecordingSniTray final : public LinuxSniTray {
 public:
  Task<void> init() override { co_return; }
  Task<void> setMenu(std::vector<SniMenuEntry> entries) override {
    menus.emplace_back();
    for (const auto& entry : entries) menus.back().push_back(entry.label);
    return LinuxSniTray::setMenu(std::move(entries));
  }
  Task<void> setToolTip(std::string text) override {
    toolTips.push_back(std::move(text));
    co_return;
  }
  bool isHosted() const override { return hosted; }
  // Whether a tray host shows the item (a watcher has accepted it).
  bool hosted = true;
  std::vector<std::vector<std::string>> menus;
  std::vector<std::string> toolTips;
};

// The tray plugin's events, emitted by the test.
class FakeTrayEvents final : public engine::TrayEvents {
 public:
  [[nodiscard]] engine::Connection listen(std::function<void(engine::TrayEvent)> listener) override {
    return _listeners.add(std::move(listener));
  }
  void mouseDown() { _listeners.emit(engine::TrayEvent::mouseDown); }
  size_t listenerCount() const { return _listeners.size(); }

 private:
  engine::CallbackList<engine::TrayEvent> _listeners{"tray listener"};
};

// The root view in a view in a real window under Xvfb, over the timer engine's test container
// (temporary database, fake time), with a recording window manager and tray. Pages are
// recorded placeholders: made(i) and dropped(i) count each page's life.
class ShellTest : public TimerEngineTest {
 protected:
  ShellTest();
  ~ShellTest() override;

  // Builds the root view (once): the window is shown and the first frame awaited.
  KelvaraApp& app(MainShellOptions options = {}, std::string initialRoute = {});
  MainShell& shell() { return *app().shell(); }
  // Destroys the root view.
  void dropApp() { _app.reset(); }
  // Destroys the window as the tray's "Quit" does: the view in it goes, the root view stays
  // until the process ends. Runs what the main loop still has to run before the run ends.
  void quitByDestroyingTheWindow();
  // Runs the main loop until the shell's after-first-frame steps have run.
  void waitForFirstFrame();
  // Lets the tab animation finish.
  void finishAnimation();

  std::map<int, int> made, dropped;
  std::vector<std::string> windowCalls(const std::string& prefix) const { return windows->callsStartingWith(prefix); }

  GtkWindow* window = nullptr;
  engine::View* view = nullptr;
  std::shared_ptr<RecordingWindowManager> windows;
  std::shared_ptr<FakeTrayEvents> trayEvents = std::make_shared<FakeTrayEvents>();
  std::shared_ptr<RecordingSniTray> trayItem = std::make_shared<RecordingSniTray>();
  std::shared_ptr<RecordingSyncService> sync = std::make_shared<RecordingSyncService>(time);
  int raises = 0;

 private:
  std::unique_ptr<KelvaraApp> _app;
};

}  // namespace kelvara::testing
