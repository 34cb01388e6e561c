#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/callback_list.h"
#include "engine/plugin_registry.h"
#include "engine/project.h"

namespace kelvara::engine {

enum class AppLifecycleState { resumed, paused };

// The engine's view: the one widget the host puts into its window. It holds the root
// widget the application attaches, an overlay layer above it for sheets, dialogs and snack
// bars, the plugin registry, and the entry-point arguments.
//
// GObject signals of widget():
//   "first-frame"    ()             once, when the application's first frame is there
//   "startup-failed" (gchar* text)  start-up failed before the window was shown
//   "startup-failure-shown" (gchar* text)  start-up failed and the root shows why
//
// First frame: emitted after the first paint that shows the attached root widget. While
// the window is still hidden nothing paints (GTK draws no unmapped window), so then it is
// emitted as soon as the root is attached; the host shows the window and GTK paints it.
class View {
 public:
  // Creates the view widget (floating, like any new widget). The entry point starts from
  // an idle callback, so what the host does right after creation (adding the view to its
  // window, registering the plugins) and the first command line are in place by then.
  static View& create(Project project);
  // The View of a widget made by create(), else null.
  static View* fromWidget(GtkWidget* widget);

  View(const View&) = delete;
  View& operator=(const View&) = delete;
  ~View();

  GtkWidget* widget() const { return _widget; }
  // The toplevel window holding the view, or null.
  GtkWindow* window() const;
  PluginRegistry& registry() { return _registry; }
  const std::vector<std::string>& entrypointArguments() const { return _project.entrypointArguments; }
  const std::string& initialRoute() const { return _project.initialRoute; }

  // Painted behind everything until the first frame.
  void setBackgroundColor(const GdkRGBA& color);
  // Attaches the application's root widget, replacing an earlier one.
  void setRoot(GtkWidget* root);
  GtkWidget* root() const;
  // Add sheets and dialogs with gtk_overlay_add_overlay; they lie above the root.
  GtkOverlay* overlay() const { return GTK_OVERLAY(_widget); }
  bool firstFrameDone() const { return _firstFrameDone; }

  // Runs `callback` once the next frame has been painted; while the window is not mapped,
  // from an idle callback instead, so nothing waits behind a hidden window. Dropped when
  // the view is destroyed first.
  void afterNextFrame(std::function<void()> callback);

  // "resumed" when the window is mapped or restored from being minimised, "paused" when it
  // is unmapped or minimised; each only on a change.
  [[nodiscard]] Connection onLifecycleStateChanged(std::function<void(AppLifecycleState)> listener) {
    return _lifecycle.add(std::move(listener));
  }

  // Logs "Start-up failed: <message>". When the window has not been shown yet, the view
  // also emits "startup-failed", on which the host ends the run with status 1 rather than
  // leave an invisible process behind.
  void reportStartupFailure(const std::string& message);
  // Logs the same line for a failure the application shows in the window (its root): the view
  // emits "startup-failure-shown", on which the host keeps the window and ends the run with
  // status 1 once it is closed.
  void reportStartupFailureShown(const std::string& message);

  // Used by the widget's implementation.
  struct Internals;

 private:
  explicit View(Project project);

  void startEntryPoint();
  static void logStartupFailure(const std::string& message);
  void emitFirstFrame();
  void trackToplevel();
  void setLifecycleState(AppLifecycleState state);
  void runAfterPaint();

  Project _project;
  GtkWidget* _widget = nullptr;
  PluginRegistry _registry{this};
  GdkRGBA _background{0, 0, 0, 1};
  bool _firstFrameDone = false;
  bool _firstFrameScheduled = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  std::vector<std::function<void()>> _afterPaint;
  GdkFrameClock* _frameClock = nullptr;
  gulong _afterPaintHandler = 0;
  GtkWidget* _toplevel = nullptr;
  std::vector<gulong> _toplevelHandlers;
  bool _hasLifecycleState = false;
  AppLifecycleState _lifecycleState = AppLifecycleState::paused;
  CallbackList<AppLifecycleState> _lifecycle{"lifecycle listener"};

  friend struct Internals;
};

}  // namespace kelvara::engine
