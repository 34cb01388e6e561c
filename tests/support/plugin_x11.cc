#include "tests/support/plugin_x11.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "tests/support/plugin_test_env.h"

namespace kelvara::testing {

void minimiseLikeAWindowManager(GtkWindow* window) {
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdkWindow));
  XUnmapWindow(display, GDK_WINDOW_XID(gdkWindow));
  XFlush(display);
  waitFor([&] { return (gdk_window_get_state(gdkWindow) & GDK_WINDOW_STATE_ICONIFIED) != 0; });
}

bool isViewableOnServer(GtkWindow* window) {
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdkWindow) return false;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdkWindow));
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, GDK_WINDOW_XID(gdkWindow), &attributes)) return false;
  return attributes.map_state == IsViewable;
}

}  // namespace kelvara::testing
