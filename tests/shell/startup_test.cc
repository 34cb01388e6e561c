/*
 * Runs the real start-up sequence with every outside step replaced by a recording lambda or a
 * recording tray. Each of them appends to the recording window manager's call list, so one list
 * shows the order of backend, window, tray and autostart calls together. Before each run, settings
 * are written to a temporary database to choose the locale and autostart. Each test then checks
 * that list after runStartup completes or throws.
 */
#include "app/shell/startup.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "app/base/run_loop.h"
#include "app/data/local/database_provider.h"
#include "app/core/tray/linux_sni_tray.h"
#include "app/data/local/app_database.h"
#include "app/data/repositories/settings_repository.h"
#include "engine/view.h"
#include "tests/support/gtk_test_init.h"
#include "tests/support/recording_window_manager.h"
#include "tests/support/temp_dir.h"

namespace kelvara {
namespace {

// A tray that records what start-up gives it; init fails when asked to.
class RecordingTray final : public LinuxSniTray {
 public:
  // Keeps a reference to the call list, which must outlive the tray; here it is the recording
  // window manager's list, shared with the fixture.
  explicit RecordingTray(std::vector<std::string>& calls, bool failInit) : _calls(calls), _failInit(failInit) {}
  Task<void> init() override {
    // Logged before it may throw, so a failing init still appears in the list.
    _calls.push_back("tray init");
    if (_failInit) throw std::runtime_error("no watcher");
    co_return;
  }
  Task<void> setMenu(std::vector<SniMenuEntry> entries) override {
    std::string labels;
    for (const auto& entry : entries) labels += " " + entry.label;
    _calls.push_back("tray menu" + labels);
    // After recording the labels in order, the entries go on to the real tray's setMenu.
    return LinuxSniTray::setMenu(std::move(entries));
  }
  Task<void> setToolTip(std::string text) override {
    _calls.push_back("tray tooltip " + text);
    co_return;
  }

 private:
  std::vector<std::string>& _calls;
  bool _failInit;
};

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::initGtkForTests());
    _window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    _view = &engine::View::create({});
    gtk_container_add(GTK_CONTAINER(_window), _view->widget());
    _windows = std::make_shared<testing::RecordingWindowManager>(_window);
    _view->registry().add(engine::WindowManager::kPluginName, _windows);
  }
  void TearDown() override {
    _app.reset();
    gtk_widget_destroy(GTK_WIDGET(_window));
    drainMainLoop();
  }

  StartupSteps recordingSteps(bool trayFails, std::string databasePath) {
    StartupSteps steps;
    steps.demo = {};
    // The tray override writes into calls() as well, so its entries interleave with the window
    // manager's in one ordered list.
    steps.overrides = {dbProviderAt(std::move(databasePath)),
                       linuxSniTrayProvider.overrideWithValue(std::make_shared<RecordingTray>(calls(), trayFails))};
    steps.migrateLegacyDataDir = [this]() -> Task<void> {
      calls().push_back("migrate");
      co_return;
    };
    steps.initBackend = [this]() -> Task<void> {
      calls().push_back("backend init");
      co_return;
    };
    steps.prewarmBackend = [this]() -> Task<void> {
      calls().push_back("backend prewarm");
      co_return;
    };
    steps.initNotifications = [this]() -> Task<void> {
      calls().push_back("notifications init");
      co_return;
    };
    // An empty autostart path is logged as "autostart ?", so the expected "autostart init" shows
    // start-up passed a non-empty one.
    steps.initAutostart = [this](std::string path) { calls().push_back(path.empty() ? "autostart ?" : "autostart init"); };
    steps.syncAutostart = [this](bool enabled) -> Task<void> {
      calls().push_back(std::string("autostart sync ") + (enabled ? "on" : "off"));
      co_return;
    };
    steps.runRootView = [this](RunningApp&) { calls().push_back("root view"); };
    return steps;
  }

  std::vector<std::string>& calls() { return _windows->calls; }

  // Written through the real repository and closed, so start-up opens the file afresh and reads
  // these values.
  void storeSettings(const std::string& path, SettingsEntries entries) {
    AppDatabase db(path);
    SettingsRepository settings(db);
    runUntilComplete(settings.setStrings(std::move(entries)));
    db.close();
  }

  void run(StartupSteps steps) {
    _app = std::make_unique<RunningApp>(*_view);
    runUntilComplete(runStartup(*_app, std::move(steps)));
  }

  testing::TempDir _dir;
  GtkWindow* _window = nullptr;
  engine::View* _view = nullptr;
  std::shared_ptr<testing::RecordingWindowManager> _windows;
  std::unique_ptr<RunningApp> _app;
};

TEST_F(StartupTest, StepsRunInOrderWithNotificationsConnectedBeforeTheWindowShows) {
  const std::string db = _dir.file("kelvara_db.sqlite");
  storeSettings(db, {{"locale", "zh"}, {"autostart", "true"}});
  run(recordingSteps(false, db));
  // With locale zh and autostart true, the title, tray menu and tooltip come in Chinese and the
  // sync is on. Notifications initialise before ensureInitialized and show; the tray and autostart
  // follow show, and the root view comes last.
  EXPECT_EQ(calls(), (std::vector<std::string>{
                         "migrate", "backend init", "backend prewarm", "notifications init", "ensureInitialized",
                         "setSize 360x700", "setMinimumSize 300x500", "center", "setTitle 凯瓦拉", "show",
                         "tray init", "tray menu 显示 退出", "tray tooltip 凯瓦拉", "autostart init",
                         "autostart sync on", "root view"}));
  auto tray = _app->container->read(linuxSniTrayProvider);
  // Start-up also wired both activation callbacks on the tray it put in the container.
  EXPECT_TRUE(tray->onActivate && tray->onSecondaryActivate);
}

TEST_F(StartupTest, AFailingTrayIsSkippedAndStartUpGoesOn) {
  const std::string db = _dir.file("kelvara_db.sqlite");
  storeSettings(db, {{"locale", "en"}});
  ::testing::internal::CaptureStderr();
  run(recordingSteps(true, db));
  const std::string output = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(output.find("Tray init skipped: no watcher\n"), std::string::npos) << output;
  const auto& c = calls();
  // After the failed init no menu or tooltip is set, and with no autostart setting stored the sync
  // is off.
  EXPECT_EQ(std::vector<std::string>(c.end() - 4, c.end()),
            (std::vector<std::string>{"tray init", "autostart init", "autostart sync off", "root view"}));
}

TEST_F(StartupTest, AFailedSettingsLoadStopsBeforeTheBackendAndTheWindow) {
  // The database's folder does not exist, so loading settings throws; only the migration, which
  // runs before it, is recorded.
  EXPECT_ANY_THROW(run(recordingSteps(false, _dir.file("missing-folder/kelvara_db.sqlite"))));
  EXPECT_EQ(calls(), std::vector<std::string>{"migrate"});
}

}  // namespace
}  // namespace kelvara
