#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "engine/plugin_interfaces.h"
#include "plugins/window_manager/window_placement.h"

namespace kelvara::plugins {

// The window-management plugin over the view's GtkWindow.
class WindowManagerPlugin : public engine::WindowManager {
 public:
  explicit WindowManagerPlugin(GtkWindow* window);
  ~WindowManagerPlugin() override;

  void ensureInitialized() override;
  void setSize(engine::Size size) override;
  void setMinimumSize(engine::Size size) override;
  void center() override;
  void setTitle(const std::string& title) override;
  void show() override;
  void hide() override;
  bool isVisible() const override;
  void setAlwaysOnTop(bool alwaysOnTop) override;
  void setPreventClose(bool preventClose) override;
  void destroy() override;
  engine::Connection listen(std::function<void(engine::WindowEvent)> listener) override {
    return _listeners.add(std::move(listener));
  }

 private:
  GtkWindow* requireWindow() const;
  void disconnect();
  static gboolean onDeleteEvent(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void onActiveChanged(GObject* window, GParamSpec* pspec, gpointer self);

  // Where the window was and how large when hide() took it off the screen, and whether it was
  // maximised. GTK forgets a window's position when it is unmapped, so the next show would let
  // the window manager place it anew.
  struct Hidden {
    Placement placement;
    engine::Size decorations;  // the window manager's frame around the content
    bool maximised = false;
  };

  GtkWindow* _window;  // weak: null once destroyed
  std::optional<Hidden> _hiddenAt;
  std::vector<gulong> _handlers;
  bool _preventClose = false;
  bool _active = false;
  engine::CallbackList<engine::WindowEvent> _listeners{"window listener"};
};

void registerWindowManagerPlugin(engine::PluginRegistrar& registrar);

}  // namespace kelvara::plugins
