/*
 * Turns GDK monitor data into engine::Display values. displayForWindow and displayNearest each
 * pick a GdkDisplay through displayOf and a monitor, then hand both to describe, which falls back
 * to the primary and then the first monitor and reads the geometry, work area and scale.
 * ScreenPlugin holds its window weakly, so currentDisplay uses the default display once the window
 * is gone.
 */
#include "plugins/screen/screen_plugin.h"

namespace kelvara::plugins {

namespace {

// Same field order on both sides: x, y, width, height.
engine::Rect toRect(const GdkRectangle& r) { return {r.x, r.y, r.width, r.height}; }

GdkDisplay* displayOf(GtkWindow* window) {
  // A null window, including one whose weak pointer has been cleared, means the default display.
  GdkDisplay* display = window ? gtk_widget_get_display(GTK_WIDGET(window)) : gdk_display_get_default();
  if (!display) throw std::runtime_error("No display");
  return display;
}

engine::Display describe(GdkDisplay* display, GdkMonitor* monitor) {
  // The primary monitor may itself be null, so monitor 0 is tried next; with no monitor at all the
  // call throws.
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) throw std::runtime_error("No monitor");
  GdkRectangle geometry;
  GdkRectangle workArea;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &workArea);
  // GDK's integer scale factor, for example 2 on a doubled screen, held as a double.
  return {toRect(geometry), toRect(workArea), static_cast<double>(gdk_monitor_get_scale_factor(monitor))};
}

}  // namespace

engine::Display displayForWindow(GtkWindow* window) {
  GdkDisplay* display = displayOf(window);
  GdkMonitor* monitor = nullptr;
  if (window) {
    // An unrealised window has no GdkWindow yet, so monitor stays null and describe falls back.
    if (GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window))) {
      monitor = gdk_display_get_monitor_at_window(display, gdkWindow);
    }
  }
  return describe(display, monitor);
}

engine::Display displayNearest(GtkWindow* window, engine::Rect rect) {
  GdkDisplay* display = displayOf(window);
  // Only the centre counts: {100, 50, 800, 600} is looked up at (500, 350), with integer halves.
  return describe(display, gdk_display_get_monitor_at_point(display, rect.x + rect.width / 2, rect.y + rect.height / 2));
}

ScreenPlugin::ScreenPlugin(GtkWindow* window) : _window(window) {
  // GObject sets _window to null when the window is finalised, so later calls take the default
  // display.
  if (_window) g_object_add_weak_pointer(G_OBJECT(_window), reinterpret_cast<gpointer*>(&_window));
}

ScreenPlugin::~ScreenPlugin() {
  // Once the window is gone the pointer is already null and no weak reference is left to remove.
  if (_window) g_object_remove_weak_pointer(G_OBJECT(_window), reinterpret_cast<gpointer*>(&_window));
}

engine::Display ScreenPlugin::currentDisplay() const { return displayForWindow(_window); }

void registerScreenPlugin(engine::PluginRegistrar& registrar) {
  registrar.publish(std::make_shared<ScreenPlugin>(registrar.window()));
}

}  // namespace kelvara::plugins
