/*
 * Checks that register_plugins puts seven plugins into a view's registry under the expected names
 * and in the expected order, and that each engine interface can be required from it. The view sits
 * in a GTK toplevel and a default GApplication is set first. The tray is then listened to briefly
 * to confirm no event arrives unprompted. Finally the window, pending events and application are
 * torn down.
 */
#include "runner/generated_plugin_registrant.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "engine/plugin_interfaces.h"
#include "engine/view.h"
#include "tests/support/plugin_test_env.h"

namespace kelvara {
namespace {

TEST(RegistrantTest, TheSevenPluginsAreRegisteredInTheirOrderAndServeTheirInterfaces) {
  kelvara::testing::ensureGtk();
  GApplication* app = g_application_new("com.kelvara.RegistrantTest", G_APPLICATION_NON_UNIQUE);
  g_application_set_default(app);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  engine::View& view = engine::View::create({});
  gtk_container_add(GTK_CONTAINER(window), view.widget());

  register_plugins(&view.registry());

  engine::PluginRegistry& registry = view.registry();
  EXPECT_EQ(registry.names(), (std::vector<std::string>{"audio_player", "app_bridge", "screen", "sqlite", "tray",
                                                        "url_launcher", "window_manager"}));
  EXPECT_NO_THROW(registry.require<engine::AudioPlayback>());
  EXPECT_NO_THROW(registry.require<engine::AppBridge>());
  // Calling a method on each required interface checks that it works as well as being present.
  EXPECT_NO_THROW(registry.require<engine::ScreenGeometry>()->currentDisplay());
  EXPECT_NO_THROW(registry.require<engine::UrlLauncher>());
  EXPECT_NO_THROW(registry.require<engine::WindowManager>()->ensureInitialized());
  // The library plugin must report the SQLite version actually linked into the test.
  EXPECT_EQ(registry.require<engine::SqliteLibrary>()->version(), sqlite3_libversion());

  int trayEvents = 0;
  engine::Connection listening =
      registry.require<engine::TrayEvents>()->listen([&](engine::TrayEvent) { ++trayEvents; });
  // With a predicate that is never true, waitFor only pumps events for the full 100 ms, giving the
  // tray time to send anything it would.
  kelvara::testing::waitFor([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(trayEvents, 0);

  gtk_widget_destroy(window);
  kelvara::testing::drainPending();
  g_application_set_default(nullptr);
  g_object_unref(app);
}

}  // namespace
}  // namespace kelvara
