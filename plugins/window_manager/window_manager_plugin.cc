#include "plugins/window_manager/window_manager_plugin.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "engine/guard.h"
#include "plugins/screen/screen_plugin.h"

namespace kelvara::plugins {

WindowManagerPlugin::WindowManagerPlugin(GtkWindow* window) : _window(window) {
  if (!_window) return;
  g_object_add_weak_pointer(G_OBJECT(_window), reinterpret_cast<gpointer*>(&_window));
  _active = gtk_window_is_active(_window);
  _handlers.push_back(g_signal_connect(_window, "delete-event", G_CALLBACK(onDeleteEvent), this));
  _handlers.push_back(g_signal_connect(_window, "notify::is-active", G_CALLBACK(onActiveChanged), this));
}

WindowManagerPlugin::~WindowManagerPlugin() { disconnect(); }

void WindowManagerPlugin::disconnect() {
  if (!_window) return;
  for (gulong id : _handlers) g_signal_handler_disconnect(_window, id);
  _handlers.clear();
  g_object_remove_weak_pointer(G_OBJECT(_window), reinterpret_cast<gpointer*>(&_window));
  _window = nullptr;
}

GtkWindow* WindowManagerPlugin::requireWindow() const {
  if (!_window) throw std::runtime_error("The window has been destroyed");
  return _window;
}

// The window's signals are connected when the plugin is made, so there is nothing left to
// set up; a call only checks that the window is still there.
void WindowManagerPlugin::ensureInitialized() { requireWindow(); }

void WindowManagerPlugin::setSize(engine::Size size) {
  if (size.width <= 0 || size.height <= 0) throw std::invalid_argument("Window size must be positive");
  gtk_window_resize(requireWindow(), size.width, size.height);
}

void WindowManagerPlugin::setMinimumSize(engine::Size size) {
  GtkWindow* window = requireWindow();
  GdkGeometry geometry{};
  geometry.min_width = std::max(0, size.width);
  geometry.min_height = std::max(0, size.height);
  gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
}

void WindowManagerPlugin::center() {
  GtkWindow* window = requireWindow();
  _hiddenAt.reset();  // a placement asked for wins over the one kept at hide()
  const engine::Rect area = displayForWindow(window).workArea;
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  const int x = area.x + std::max(0, (area.width - width) / 2);
  const int y = area.y + std::max(0, (area.height - height) / 2);
  gtk_window_move(window, x, y);
}

void WindowManagerPlugin::setTitle(const std::string& title) { gtk_window_set_title(requireWindow(), title.c_str()); }

void WindowManagerPlugin::show() {
  GtkWindow* window = requireWindow();
  if (auto hidden = std::exchange(_hiddenAt, std::nullopt); hidden && !gtk_widget_get_visible(GTK_WIDGET(window))) {
    // Asked for before mapping, so the window comes back where the user left it; maximised
    // again rather than at its maximised size, which would then be its size once restored.
    if (hidden->maximised) {
      gtk_window_maximize(window);
    } else {
      // A monitor may have gone or shrunk while the window was hidden (for days, in the tray):
      // it comes back whole inside the work area nearest to where it was.
      const Placement& was = hidden->placement;
      const engine::Rect outer{was.x, was.y, was.width + hidden->decorations.width,
                               was.height + hidden->decorations.height};
      // With no monitor to ask (one being plugged in), the window comes back as it was: shown
      // is better than lost.
      Placement place = was;
      try {
        place = clampIntoArea(was, hidden->decorations, displayNearest(window, outer).workArea);
      } catch (const std::exception&) {
      }
      gtk_window_move(window, place.x, place.y);
      gtk_window_resize(window, place.width, place.height);
    }
  }
  gtk_window_deiconify(window);
  gtk_widget_show(GTK_WIDGET(window));
  gtk_window_present(window);
}

void WindowManagerPlugin::hide() {
  GtkWindow* window = requireWindow();
  if (gtk_widget_get_visible(GTK_WIDGET(window))) {
    Hidden hidden;
    gtk_window_get_position(window, &hidden.placement.x, &hidden.placement.y);
    gtk_window_get_size(window, &hidden.placement.width, &hidden.placement.height);
    if (GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window))) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(gdkWindow, &frame);
      hidden.decorations = {std::max(0, frame.width - hidden.placement.width),
                            std::max(0, frame.height - hidden.placement.height)};
    }
    hidden.maximised = gtk_window_is_maximized(window);
    _hiddenAt = hidden;
  }
  gtk_widget_hide(GTK_WIDGET(window));
}

// A minimised window counts as not visible: the user cannot see it, and the tray's toggle
// should bring it back rather than hide it.
bool WindowManagerPlugin::isVisible() const {
  GtkWindow* window = requireWindow();
  if (!gtk_widget_get_visible(GTK_WIDGET(window))) return false;
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
  return !gdkWindow || !(gdk_window_get_state(gdkWindow) & GDK_WINDOW_STATE_ICONIFIED);
}

void WindowManagerPlugin::setAlwaysOnTop(bool alwaysOnTop) { gtk_window_set_keep_above(requireWindow(), alwaysOnTop); }

void WindowManagerPlugin::setPreventClose(bool preventClose) {
  requireWindow();
  _preventClose = preventClose;
}

void WindowManagerPlugin::destroy() {
  GtkWindow* window = requireWindow();
  disconnect();
  gtk_widget_destroy(GTK_WIDGET(window));
}

gboolean WindowManagerPlugin::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WindowManagerPlugin*>(data);
  const bool prevent = self->_preventClose;
  self->_listeners.emit(engine::WindowEvent::close);
  return prevent ? TRUE : FALSE;
}

void WindowManagerPlugin::onActiveChanged(GObject* window, GParamSpec*, gpointer data) {
  auto* self = static_cast<WindowManagerPlugin*>(data);
  const bool active = gtk_window_is_active(GTK_WINDOW(window));
  if (active == self->_active) return;
  self->_active = active;
  self->_listeners.emit(active ? engine::WindowEvent::focus : engine::WindowEvent::blur);
}

void registerWindowManagerPlugin(engine::PluginRegistrar& registrar) {
  registrar.publish(std::make_shared<WindowManagerPlugin>(registrar.window()));
}

}  // namespace kelvara::plugins
