/*
 * Works on a GTK window through Xlib, beneath GDK: it unmaps the window as a window manager would,
 * asks whether the server counts it viewable, and reads the names of its _NET_WM_STATE atoms. Each
 * call finds the X display and window id through GDK. minimiseLikeAWindowManager and netWmState
 * need a realized window. isViewableOnServer answers false when the window has none.
 */
#include "tests/support/plugin_x11.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "tests/support/plugin_test_env.h"

namespace kelvara::testing {

void minimiseLikeAWindowManager(GtkWindow* window) {
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdkWindow));
  XUnmapWindow(display, GDK_WINDOW_XID(gdkWindow));
  // The flush sends the unmap to the server at once; the wait below depends on GDK then seeing the
  // unmap come back.
  XFlush(display);
  // The wait uses waitFor's default limit, and its answer is ignored: the call returns either way.
  waitFor([&] { return (gdk_window_get_state(gdkWindow) & GDK_WINDOW_STATE_ICONIFIED) != 0; });
}

bool isViewableOnServer(GtkWindow* window) {
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdkWindow) return false;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdkWindow));
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, GDK_WINDOW_XID(gdkWindow), &attributes)) return false;
  // IsViewable requires the window and all its ancestors to be mapped; IsUnmapped and IsUnviewable
  // both give false.
  return attributes.map_state == IsViewable;
}

}  // namespace kelvara::testing

#include <X11/Xatom.h>

namespace kelvara::testing {

std::vector<std::string> netWmState(GtkWindow* window) {
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdkWindow));
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::vector<std::string> names;
  // Reads at most 64 atoms of the property, of type ATOM, without deleting it. A window that lacks
  // the property yields no data, and the list stays empty.
  if (XGetWindowProperty(display, GDK_WINDOW_XID(gdkWindow), XInternAtom(display, "_NET_WM_STATE", False), 0, 64,
                         False, XA_ATOM, &type, &format, &count, &remaining, &data) == Success &&
      data) {
    auto* atoms = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      char* name = XGetAtomName(display, atoms[i]);
      names.emplace_back(name);
      XFree(name);
    }
    XFree(data);
  }
  return names;
}

}  // namespace kelvara::testing
