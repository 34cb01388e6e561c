// A failed start in a real window: the failure screen in place of the program, closed by the
// real pointer on its button.
#include "app/shell/startup_failure_screen.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/base/run_loop.h"
#include "app/data/local/database_provider.h"
#include "app/shell/startup.h"
#include "engine/view.h"
#include "tests/support/gtk_test_init.h"
#include "tests/support/plugin_test_env.h"
#include "tests/support/real_input/real_input.h"
#include "tests/support/recording_window_manager.h"
#include "tests/support/temp_dir.h"

namespace kelvara {
namespace {

using testing::RealInput;

// Fixture that puts an engine view in a real top-level GTK window, registers a recording window
// manager for it, and collects what the view reports while start-up fails.
class StartupFailureScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::initGtkForTests());
    // Skipped rather than failed where XTest is missing, since the final click needs real pointer
    // events.
    if (!RealInput::available()) GTEST_SKIP() << "no XTest";
    _window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // Closing is recorded, not done: the test ends the window itself.
    g_signal_connect(_window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer closes) -> gboolean {
                       ++*static_cast<int*>(closes);
                       // TRUE stops GTK's default handler, so the window survives and TearDown
                       // remains the one place that destroys it.
                       return TRUE;
                     }),
                     &closes);
    _view = &engine::View::create({});
    gtk_container_add(GTK_CONTAINER(_window), _view->widget());
    gtk_widget_show(_view->widget());  // as the host shows it
    _windows = std::make_shared<testing::RecordingWindowManager>(_window);
    // Registered under the window-manager plugin name, so the title and size calls checked later
    // land in the recording manager.
    _view->registry().add(engine::WindowManager::kPluginName, _windows);
    g_signal_connect(_view->widget(), "startup-failure-shown", G_CALLBACK(+[](GtkWidget*, const gchar* text, gpointer shown) {
                       static_cast<std::vector<std::string>*>(shown)->push_back(text);
                     }),
                     &shown);
  }
  void TearDown() override {
    // The running app is released first, while the window and view it uses still exist; draining
    // afterwards lets work queued by the destruction run before the next test.
    _app.reset();
    if (_window) gtk_widget_destroy(GTK_WIDGET(_window));
    drainMainLoop();
  }

  // Three rounds of draining, syncing with the display server and draining again give synthetic
  // events sent to the server time to come back and be handled.
  void pump() {
    for (int i = 0; i < 3; ++i) {
      drainMainLoop();
      gdk_display_sync(gdk_display_get_default());
      drainMainLoop();
    }
  }

  // Runs start-up over the file at `path` up to its failure, and shows that as the entry point does.
  void startAndFail(const std::string& path) {
    _app = std::make_unique<RunningApp>(*_view);
    StartupSteps steps;
    steps.demo = {};
    // The only override points the database provider at `path`, so start-up opens the file the
    // test wrote.
    steps.overrides = {dbProviderAt(path)};
    steps.migrateLegacyDataDir = []() -> Task<void> { co_return; };
    std::exception_ptr error;
    try {
      runUntilComplete(runStartup(*_app, std::move(steps)));
    } catch (...) {
      error = std::current_exception();
    }
    ASSERT_TRUE(error) << "start-up went through";
    ::testing::internal::CaptureStderr();
    // Stderr is captured around the call so the test can check the logged "Start-up failed: "
    // line.
    showStartupFailure(*_app, error);
    logged = ::testing::internal::GetCapturedStderr();
  }

  StartupFailureScreen* screen() {
    // The root widget is wrapped into its gtkmm object; the dynamic_cast gives null when the root
    // is anything other than the failure screen.
    return dynamic_cast<StartupFailureScreen*>(Glib::wrap(_view->root()));
  }

  testing::TempDir _dir;
  GtkWindow* _window = nullptr;
  engine::View* _view = nullptr;
  std::shared_ptr<testing::RecordingWindowManager> _windows;
  std::unique_ptr<RunningApp> _app;
  int closes = 0;
  std::vector<std::string> shown;
  std::string logged;
};

TEST_F(StartupFailureScreenTest, TheWindowNamesTheFileAndItsButtonClosesTheWindow) {
  const std::string path = _dir.file("kelvara_db.sqlite");
  // Plain text under the database's file name, which the store rejects as not a database.
  _dir.write("kelvara_db.sqlite", "Groceries: milk, bread, tea.\n");
  startAndFail(path);
  // The window must be mapped and the first frame drawn before widgets are inspected or clicked.
  ASSERT_TRUE(testing::waitFor([&] { return gtk_widget_get_mapped(GTK_WIDGET(_window)) && _view->firstFrameDone(); }));

  StartupFailureScreen* failure = screen();
  ASSERT_NE(failure, nullptr) << "the failure screen is the view's root";
  EXPECT_EQ(failure->heading().get_text(), "Kelvara could not start");
  EXPECT_NE(failure->cause().get_text().find("not a database"), std::string::npos) << failure->cause().get_text();
  EXPECT_EQ(failure->filePath().get_text(), path);
  EXPECT_TRUE(failure->filePath().get_mapped());
  EXPECT_NE(failure->leftAsItWas().get_text().find("left as it was"), std::string::npos);
  EXPECT_NE(failure->advice().get_text().find("move the file"), std::string::npos);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("file is not a database"), std::string::npos) << shown[0];
  EXPECT_NE(logged.find("Start-up failed: "), std::string::npos) << logged;
  const auto titles = _windows->callsStartingWith("setTitle");
  // One call each: the failure screen titles the window once, at the same 360x700 size that normal
  // start-up sets.
  EXPECT_EQ(titles, std::vector<std::string>{"setTitle Kelvara could not start"});
  EXPECT_EQ(_windows->callsStartingWith("setSize"), std::vector<std::string>{"setSize 360x700"});

  RealInput input([this] { pump(); });
  input.click(failure->closeButton());
  // Counted by the delete-event handler from SetUp, which keeps the window open.
  EXPECT_TRUE(testing::waitFor([&] { return closes == 1; })) << "the button closes as the title bar does";
}

}  // namespace
}  // namespace kelvara
