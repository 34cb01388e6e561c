/*
 * Implements the ShellTest fixture. The constructor sets up GTK for tests, adds the recording tray
 * and sync service as provider overrides, and makes a real top-level window. app() lazily builds
 * one view and one KelvaraApp on it, shows the window and waits for a frame. Pages the shell
 * builds are RecordedPage labels, and their construction and destruction are counted in made and
 * dropped.
 */
#include "tests/shell/shell_fixture.h"

#include <gtkmm/label.h>

#include <utility>

#include "app/base/run_loop.h"
#include "app/core/initial_tab_provider.h"
#include "app/data/sync/sync_providers.h"
#include "app/shell/tab_controller.h"
#include "tests/support/gtk_test_init.h"
#include "tests/support/plugin_test_env.h"

namespace kelvara::testing {
namespace {

// A page that tells the fixture when it goes.
class RecordedPage final : public Gtk::Label {
 public:
  RecordedPage(int index, std::map<int, int>& dropped) : Gtk::Label("page " + std::to_string(index)), _index(index), _dropped(dropped) {}
  // Counting in the destructor lets tests see exactly when the shell lets a page go.
  ~RecordedPage() override { ++_dropped[_index]; }

 private:
  int _index;
  std::map<int, int>& _dropped;
};

}  // namespace

ShellTest::ShellTest() {
  initGtkForTests();
  // The overrides are added here, before app() builds anything from the container.
  extraOverrides.push_back(linuxSniTrayProvider.overrideWithValue(trayItem));
  extraOverrides.push_back(syncServiceProvider.overrideWithValue(sync));
  window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_default_size(window, 360, 700);
  windows = std::make_shared<RecordingWindowManager>(window);
}

ShellTest::~ShellTest() {
  // The app is reset before the window goes. The window may already be null after
  // quitByDestroyingTheWindow. The loop is drained last so callbacks queued by either teardown
  // still run.
  _app.reset();
  if (window) gtk_widget_destroy(GTK_WIDGET(window));
  drainMainLoop();
}

void ShellTest::quitByDestroyingTheWindow() {
  gtk_widget_destroy(GTK_WIDGET(std::exchange(window, nullptr)));
  view = nullptr;
  drainMainLoop();
}

KelvaraApp& ShellTest::app(MainShellOptions options, std::string initialRoute) {
  if (_app) return *_app;
  // The view survives dropApp, so the initial route and the plugin registrations only take effect
  // on the first build in a test.
  if (!view) {
    view = &engine::View::create(engine::Project{nullptr, {}, std::move(initialRoute)});
    gtk_container_add(GTK_CONTAINER(window), view->widget());
    view->registry().add(engine::WindowManager::kPluginName, windows);
    view->registry().add(engine::TrayEvents::kPluginName, trayEvents);
  }
  // Unless seed is set, the whole demo value is reset to defaults, so its other switches are
  // dropped.
  options.demo = options.demo.seed ? options.demo : DemoSwitches{};
  if (!options.makePage) {
    options.makePage = [this](ScreenContext&, int index) -> std::unique_ptr<Gtk::Widget> {
      ++made[index];
      return std::make_unique<RecordedPage>(index, dropped);
    };
  }
  if (!options.bringToFront) {
    options.bringToFront = [this]() -> Task<void> {
      ++raises;
      co_return;
    };
  }
  _app = std::make_unique<KelvaraApp>(*view, container(), std::move(options), std::make_shared<LightDesktop>());
  gtk_widget_show_all(GTK_WIDGET(window));
  waitForFirstFrame();
  return *_app;
}

void ShellTest::waitForFirstFrame() {
  bool framed = false;
  view->afterNextFrame([&] { framed = true; });
  waitFor([&] { return framed; });
  settle();
}

void ShellTest::finishAnimation() {
  // Advancing 50 ms past the animation duration moves the fake clock clearly past the animation's
  // end.
  time.advance(TabController::kAnimationDuration + std::chrono::milliseconds(50));
  settle();
}

}  // namespace kelvara::testing
