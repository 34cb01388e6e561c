#include "plugins/screen/screen_plugin.h"

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) clash with its templates.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "tests/support/plugin_test_env.h"

namespace kelvara::plugins {
namespace {

TEST(ScreenTest, ReportsTheMonitorOfTheXServer) {
  kelvara::testing::ensureGtk();
  Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  const int screenWidth = DisplayWidth(x, DefaultScreen(x));
  const int screenHeight = DisplayHeight(x, DefaultScreen(x));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  ScreenPlugin screen(GTK_WINDOW(window));
  for (bool realised : {false, true}) {
    if (realised) gtk_widget_realize(window);
    const engine::Display display = screen.currentDisplay();
    EXPECT_EQ(display.bounds.width, screenWidth);
    EXPECT_EQ(display.bounds.height, screenHeight);
    EXPECT_GE(display.workArea.x, display.bounds.x);
    EXPECT_LE(display.workArea.x + display.workArea.width, display.bounds.x + display.bounds.width);
    EXPECT_LE(display.workArea.y + display.workArea.height, display.bounds.y + display.bounds.height);
    EXPECT_GE(display.scaleFactor, 1.0);
  }
  gtk_widget_destroy(window);
  // With its window gone the plugin falls back to the primary monitor.
  EXPECT_EQ(screen.currentDisplay().bounds.width, screenWidth);
}

}  // namespace
}  // namespace kelvara::plugins
