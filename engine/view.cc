/*
 * Implements View on a GtkOverlay subclass whose instance points at its View. The widget owns the
 * View and deletes it in finalize, while dispose detaches the frame clock, the toplevel handlers
 * and the plugins, and resets _alive. Resetting _alive makes every callback posted with post()
 * drop silently. create posts the entry point to an idle. setRoot schedules "first-frame" through
 * afterNextFrame. The toplevel's map, unmap and window-state events drive the lifecycle state.
 */
#include "engine/view.h"

#include <cstdio>
#include <utility>

#include "engine/guard.h"

namespace {

// view is null from init until create sets it, and again after finalize, so every class handler
// checks it.
struct _KelvaraView {
  GtkOverlay parent_instance;
  kelvara::engine::View* view;
};
using KelvaraView = _KelvaraView;
struct KelvaraViewClass {
  GtkOverlayClass parent_class;
};

// kSignalCount sizes gViewSignals, and the enum values index it.
enum { kSignalFirstFrame, kSignalStartupFailed, kSignalStartupFailureShown, kSignalCount };
guint gViewSignals[kSignalCount];

GType kelvara_view_get_type();
G_DEFINE_TYPE(KelvaraView, kelvara_view, GTK_TYPE_OVERLAY)

KelvaraView* asKelvaraView(gpointer instance) {
  return G_TYPE_CHECK_INSTANCE_CAST(instance, kelvara_view_get_type(), KelvaraView);
}

// A callback posted to the main loop that is dropped once its view is gone.
struct PostedCallback {
  // A weak reference to View::_alive: once dispose resets that pointer, lock() fails and the
  // callback is skipped.
  std::weak_ptr<bool> alive;
  std::function<void()> callback;
  // Stored as a raw pointer; the shown callers pass string literals.
  const char* context;
};

// Runs once, since the source returns G_SOURCE_REMOVE, inside guarded. The destroy notify frees
// the PostedCallback whether or not the callback ran.
void post(std::weak_ptr<bool> alive, std::function<void()> callback, const char* context, int priority) {
  g_idle_add_full(
      priority,
      [](gpointer data) -> gboolean {
        auto* posted = static_cast<PostedCallback*>(data);
        if (posted->alive.lock()) kelvara::engine::guarded(posted->context, posted->callback);
        return G_SOURCE_REMOVE;
      },
      new PostedCallback{std::move(alive), std::move(callback), context},
      [](gpointer data) { delete static_cast<PostedCallback*>(data); });
}

}  // namespace

namespace kelvara::engine {

struct View::Internals {
  static void draw(View& view, cairo_t* cr) {
    // The background is painted only until the first frame; the parent's draw then paints the
    // children over it.
    if (view._firstFrameDone) return;
    gdk_cairo_set_source_rgba(cr, &view._background);
    cairo_paint(cr);
  }
  static void dispose(View& view) {
    // This goes first, so callbacks already queued on the main loop find the view gone.
    view._alive.reset();
    if (view._afterPaintHandler) {
      // The handler is disconnected before the clock reference is dropped, because the handler id
      // is only valid on that clock.
      g_signal_handler_disconnect(view._frameClock, view._afterPaintHandler);
      g_clear_object(&view._frameClock);
      view._afterPaintHandler = 0;
    }
    view._afterPaint.clear();
    // startEntryPoint returns early if it still gets to run.
    view._project.entryPoint = nullptr;
    if (view._toplevel) {
      for (gulong id : view._toplevelHandlers) g_signal_handler_disconnect(view._toplevel, id);
      // The weak pointer must be removed before finalize deletes the View, or GObject would later
      // write into freed memory.
      g_object_remove_weak_pointer(G_OBJECT(view._toplevel), reinterpret_cast<gpointer*>(&view._toplevel));
      view._toplevel = nullptr;
    }
    view._toplevelHandlers.clear();
    view._registry.clear();
  }
  static void hierarchyChanged(View& view) { view.trackToplevel(); }
  static void setLifecycle(View& view, AppLifecycleState state) { view.setLifecycleState(state); }
  static void unmapped(View& view) {
    // The frame clock stops with the window; what waited for a frame runs now.
    if (!view._afterPaint.empty()) view.runAfterPaint();
    view.setLifecycleState(AppLifecycleState::paused);
  }
};

}  // namespace kelvara::engine

namespace {

using kelvara::engine::AppLifecycleState;
using kelvara::engine::View;

gboolean kelvara_view_draw(GtkWidget* widget, cairo_t* cr) {
  if (View* view = asKelvaraView(widget)->view) View::Internals::draw(*view, cr);
  // The parent still draws the children over the background.
  return GTK_WIDGET_CLASS(kelvara_view_parent_class)->draw(widget, cr);
}

void kelvara_view_hierarchy_changed(GtkWidget* widget, GtkWidget* previousToplevel) {
  if (View* view = asKelvaraView(widget)->view) View::Internals::hierarchyChanged(*view);
  if (auto parentHandler = GTK_WIDGET_CLASS(kelvara_view_parent_class)->hierarchy_changed) {
    parentHandler(widget, previousToplevel);
  }
}

void kelvara_view_dispose(GObject* object) {
  if (View* view = asKelvaraView(object)->view) View::Internals::dispose(*view);
  G_OBJECT_CLASS(kelvara_view_parent_class)->dispose(object);
}

void kelvara_view_finalize(GObject* object) {
  KelvaraView* self = asKelvaraView(object);
  // The field is nulled before the delete, so later class handlers see no view.
  delete std::exchange(self->view, nullptr);
  G_OBJECT_CLASS(kelvara_view_parent_class)->finalize(object);
}

void kelvara_view_class_init(KelvaraViewClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = kelvara_view_dispose;
  G_OBJECT_CLASS(klass)->finalize = kelvara_view_finalize;
  GTK_WIDGET_CLASS(klass)->draw = kelvara_view_draw;
  GTK_WIDGET_CLASS(klass)->hierarchy_changed = kelvara_view_hierarchy_changed;
  // The signals have no class handler (offset 0), and "first-frame" carries no arguments.
  gViewSignals[kSignalFirstFrame] = g_signal_new("first-frame", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0,
                                                 nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
  gViewSignals[kSignalStartupFailed] = g_signal_new("startup-failed", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST,
                                                    0, nullptr, nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_STRING);
  gViewSignals[kSignalStartupFailureShown] =
      g_signal_new("startup-failure-shown", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
                   G_TYPE_NONE, 1, G_TYPE_STRING);
}

void kelvara_view_init(KelvaraView* self) { self->view = nullptr; }

gboolean onToplevelMapEvent(GtkWidget*, GdkEvent*, gpointer data) {
  kelvara::engine::guarded("view map",
                           [&] { View::Internals::setLifecycle(*static_cast<View*>(data), AppLifecycleState::resumed); });
  // Returning FALSE lets other handlers and GTK's default handling see the event too.
  return FALSE;
}

gboolean onToplevelUnmapEvent(GtkWidget*, GdkEvent*, gpointer data) {
  kelvara::engine::guarded("view unmap", [&] { View::Internals::unmapped(*static_cast<View*>(data)); });
  return FALSE;
}

gboolean onToplevelWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  // Only a change of the iconified bit counts; for example, maximising alone leaves the lifecycle
  // untouched.
  if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
    const bool iconified = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
    kelvara::engine::guarded("view window state", [&] {
      View::Internals::setLifecycle(*static_cast<View*>(data),
                                    iconified ? AppLifecycleState::paused : AppLifecycleState::resumed);
    });
  }
  return FALSE;
}

}  // namespace

namespace kelvara::engine {

View::View(Project project) : _project(std::move(project)) {}

View::~View() = default;

View& View::create(Project project) {
  auto* widget = static_cast<KelvaraView*>(g_object_new(kelvara_view_get_type(), nullptr));
  auto* view = new View(std::move(project));
  view->_widget = GTK_WIDGET(widget);
  widget->view = view;
  // The raw view pointer is used only while _alive still locks. The idle priority lets the host
  // add the view and register plugins first.
  post(view->_alive, [view] { view->startEntryPoint(); }, "entry point", G_PRIORITY_DEFAULT_IDLE);
  return *view;
}

View* View::fromWidget(GtkWidget* widget) {
  // Widgets of another type give null instead of being misread as a KelvaraView.
  if (!widget || !G_TYPE_CHECK_INSTANCE_TYPE(widget, kelvara_view_get_type())) return nullptr;
  return asKelvaraView(widget)->view;
}

GtkWindow* View::window() const {
  GtkWidget* top = gtk_widget_get_toplevel(_widget);
  // gtk_widget_get_toplevel returns the widget itself when it has no parent, and the is_toplevel
  // check turns that case into null.
  return (top && gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top)) ? GTK_WINDOW(top) : nullptr;
}

void View::setBackgroundColor(const GdkRGBA& color) {
  _background = color;
  gtk_widget_queue_draw(_widget);
}

void View::setRoot(GtkWidget* root) {
  if (GtkWidget* old = gtk_bin_get_child(GTK_BIN(_widget))) gtk_container_remove(GTK_CONTAINER(_widget), old);
  if (!root) return;
  gtk_container_add(GTK_CONTAINER(_widget), root);
  gtk_widget_show(root);
  // Replacing the root before the first frame does not schedule a second emission.
  if (!_firstFrameDone && !_firstFrameScheduled) {
    _firstFrameScheduled = true;
    afterNextFrame([this] { emitFirstFrame(); });
  }
}

GtkWidget* View::root() const { return gtk_bin_get_child(GTK_BIN(_widget)); }

void View::afterNextFrame(std::function<void()> callback) {
  // After dispose the callback is dropped.
  if (!_alive) return;
  // An unmapped widget gets no frames, so the callback runs from an idle at default priority
  // instead.
  if (!gtk_widget_get_mapped(_widget)) {
    post(_alive, std::move(callback), "after-frame callback", G_PRIORITY_DEFAULT);
    return;
  }
  _afterPaint.push_back(std::move(callback));
  // One handler serves the whole batch of waiting callbacks. The clock is referenced so that
  // runAfterPaint can disconnect from it.
  if (!_afterPaintHandler) {
    _frameClock = GDK_FRAME_CLOCK(g_object_ref(gtk_widget_get_frame_clock(_widget)));
    _afterPaintHandler = g_signal_connect_swapped(
        _frameClock, "after-paint",
        G_CALLBACK(+[](View* view) { guarded("after-paint", [&] { view->runAfterPaint(); }); }), this);
  }
  // The queued draw plus the phase request make sure a frame is actually produced.
  gtk_widget_queue_draw(_widget);
  gdk_frame_clock_request_phase(_frameClock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
}

void View::runAfterPaint() {
  // The handler is disconnected after each batch; the next afterNextFrame connects again.
  if (_afterPaintHandler) {
    g_signal_handler_disconnect(_frameClock, _afterPaintHandler);
    _afterPaintHandler = 0;
    g_clear_object(&_frameClock);
  }
  // Run after the frame has ended, not inside the frame clock's emission.
  for (auto& callback : std::exchange(_afterPaint, {})) {
    // std::exchange empties the list first, so a callback that calls afterNextFrame again starts a
    // fresh batch.
    post(_alive, std::move(callback), "after-frame callback", G_PRIORITY_DEFAULT);
  }
}

void View::emitFirstFrame() {
  // The first-frame signal is emitted at most once.
  if (_firstFrameDone) return;
  _firstFrameDone = true;
  gtk_widget_queue_draw(_widget);  // the background gives way to the application's own
  g_signal_emit(_widget, gViewSignals[kSignalFirstFrame], 0);
}

void View::startEntryPoint() {
  if (!_project.entryPoint) return;
  // An exception from the entry point becomes a start-up failure; anything that is not a
  // std::exception is reported as "unknown error".
  try {
    _project.entryPoint(*this);
  } catch (const std::exception& e) {
    reportStartupFailure(e.what());
  } catch (...) {
    reportStartupFailure("unknown error");
  }
}

void View::logStartupFailure(const std::string& message) {
  std::fprintf(stderr, "Start-up failed: %s\n", message.c_str());
  std::fflush(stderr);
}

void View::reportStartupFailureShown(const std::string& message) {
  logStartupFailure(message);
  g_signal_emit(_widget, gViewSignals[kSignalStartupFailureShown], 0, message.c_str());
}

void View::reportStartupFailure(const std::string& message) {
  logStartupFailure(message);
  GtkWindow* window = this->window();
  // With a visible window the failure is only logged. With no window, or a hidden one, the host
  // also gets "startup-failed".
  if (!window || !gtk_widget_get_visible(GTK_WIDGET(window))) {
    g_signal_emit(_widget, gViewSignals[kSignalStartupFailed], 0, message.c_str());
  }
}

void View::trackToplevel() {
  GtkWidget* top = GTK_WIDGET(window());
  // Repeated hierarchy changes within the same window leave the handlers in place.
  if (top == _toplevel) return;
  if (_toplevel) {
    for (gulong id : _toplevelHandlers) g_signal_handler_disconnect(_toplevel, id);
    g_object_remove_weak_pointer(G_OBJECT(_toplevel), reinterpret_cast<gpointer*>(&_toplevel));
  }
  _toplevelHandlers.clear();
  _toplevel = top;
  if (!_toplevel) return;
  // GObject nulls _toplevel if the window is finalised first, so dispose skips disconnecting from
  // a freed object.
  g_object_add_weak_pointer(G_OBJECT(_toplevel), reinterpret_cast<gpointer*>(&_toplevel));
  _toplevelHandlers.push_back(g_signal_connect(_toplevel, "map-event", G_CALLBACK(onToplevelMapEvent), this));
  _toplevelHandlers.push_back(g_signal_connect(_toplevel, "unmap-event", G_CALLBACK(onToplevelUnmapEvent), this));
  _toplevelHandlers.push_back(
      g_signal_connect(_toplevel, "window-state-event", G_CALLBACK(onToplevelWindowState), this));
}

void View::setLifecycleState(AppLifecycleState state) {
  // The first call always emits, even "paused", which is the default value. A second unmap in a
  // row then emits nothing.
  if (_hasLifecycleState && _lifecycleState == state) return;
  _hasLifecycleState = true;
  _lifecycleState = state;
  _lifecycle.emit(state);
}

}  // namespace kelvara::engine
