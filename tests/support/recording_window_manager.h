/*
 * A window manager for plugin tests that logs each call as a string in `calls`, and applies the
 * size, title, show and hide calls to a real GtkWindow. Tests read the log, whole or by prefix.
 * They raise window events through emit() to the listeners added with listen(). They set the fail
 * flags to make isVisible, hide or setAlwaysOnTop throw.
 */
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "engine/plugin_interfaces.h"

namespace kelvara::testing {

// A window manager over a real GTK window that records each call by name ("setTitle Kelvara",
// "setSize 360x700", "show", "hide", "setAlwaysOnTop true", ...). Tests emit the window's
// events themselves and can make the visibility check or hide fail.
class RecordingWindowManager final : public engine::WindowManager {
 public:
  // The window is neither referenced nor freed here, so it must outlive the manager.
  explicit RecordingWindowManager(GtkWindow* window) : _window(window) {}

  void ensureInitialized() override { record("ensureInitialized"); }
  void setSize(engine::Size size) override {
    record("setSize " + std::to_string(size.width) + "x" + std::to_string(size.height));
    // Only the window is resized; setMinimumSize and center are logged and change nothing.
    gtk_window_resize(_window, size.width, size.height);
  }
  void setMinimumSize(engine::Size size) override {
    record("setMinimumSize " + std::to_string(size.width) + "x" + std::to_string(size.height));
  }
  void center() override { record("center"); }
  void setTitle(const std::string& title) override {
    record("setTitle " + title);
    gtk_window_set_title(_window, title.c_str());
  }
  void show() override {
    record("show");
    gtk_widget_show(GTK_WIDGET(_window));
  }
  void hide() override {
    record("hide");
    // The call is logged before the throw, so a failed hide still appears in `calls`, while the
    // window stays shown.
    if (failHide) throw std::runtime_error("hide failed");
    gtk_widget_hide(GTK_WIDGET(_window));
  }
  bool isVisible() const override {
    // The visibility check is never logged, unlike the calls that change the window.
    if (failVisibilityCheck) throw std::runtime_error("no answer");
    return gtk_widget_get_visible(GTK_WIDGET(_window));
  }
  void setAlwaysOnTop(bool onTop) override {
    record(std::string("setAlwaysOnTop ") + (onTop ? "true" : "false"));
    // Logged before the throw; the real window's keep-above state is left unchanged either way.
    if (failAlwaysOnTop) throw std::runtime_error("keep-above failed");
  }
  void setPreventClose(bool prevent) override { record(std::string("setPreventClose ") + (prevent ? "true" : "false")); }
  void destroy() override { record("destroy"); }
  [[nodiscard]] engine::Connection listen(std::function<void(engine::WindowEvent)> listener) override {
    return _listeners.add(std::move(listener));
  }

  // Calls every listener added through listen() with the test's event, synchronously.
  void emit(engine::WindowEvent event) { _listeners.emit(event); }
  size_t listenerCount() const { return _listeners.size(); }

  // Calls starting with `prefix`, in order.
  std::vector<std::string> callsStartingWith(const std::string& prefix) const {
    std::vector<std::string> matching;
    for (const auto& call : calls) {
      // rfind at position 0 is a prefix test: "setSize" matches "setSize 360x700", and "set" would
      // also match setTitle and setAlwaysOnTop.
      if (call.rfind(prefix, 0) == 0) matching.push_back(call);
    }
    return matching;
  }
  // Public, like `calls`, so a test may add entries of its own to the same ordered log.
  void record(std::string call) { calls.push_back(std::move(call)); }

  std::vector<std::string> calls;
  bool failVisibilityCheck = false;
  bool failHide = false;
  bool failAlwaysOnTop = false;

 private:
  GtkWindow* _window;
  engine::CallbackList<engine::WindowEvent> _listeners{"window listener"};
};

}  // namespace kelvara::testing
