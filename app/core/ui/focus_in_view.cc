#include "app/core/ui/focus_in_view.h"

#include "app/base/log.h"

namespace kelvara {
namespace {

void addWeak(GtkWidget** pointer) {
  if (*pointer) g_object_add_weak_pointer(G_OBJECT(*pointer), reinterpret_cast<gpointer*>(pointer));
}

void dropWeak(GtkWidget** pointer) {
  if (*pointer) g_object_remove_weak_pointer(G_OBJECT(*pointer), reinterpret_cast<gpointer*>(pointer));
  *pointer = nullptr;
}

// A press puts the focus on the widget under the pointer, which is in sight already.
bool focusByPress() {
  GdkEvent* event = gtk_get_current_event();
  if (!event) return false;
  const GdkEventType type = event->type;
  gdk_event_free(event);
  return type == GDK_BUTTON_PRESS || type == GDK_2BUTTON_PRESS || type == GDK_3BUTTON_PRESS ||
         type == GDK_TOUCH_BEGIN;
}

// Scrolls `scroller` the least that shows `widget` whole (its start, when it is the larger).
void revealIn(GtkScrolledWindow* scroller, GtkWidget* widget) {
  GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(scroller));
  // A scrollable child of its own (a text view, a tree) keeps its focus in view itself.
  if (!GTK_IS_VIEWPORT(viewport) || !gtk_widget_is_drawable(widget)) return;
  int x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(widget, viewport, 0, 0, &x, &y)) return;
  auto clamp = [](GtkAdjustment* adjustment, int start, int length) {
    const double value = gtk_adjustment_get_value(adjustment);
    gtk_adjustment_clamp_page(adjustment, value + start, value + start + length);
  };
  clamp(gtk_scrolled_window_get_vadjustment(scroller), y, gtk_widget_get_allocated_height(widget));
  clamp(gtk_scrolled_window_get_hadjustment(scroller), x, gtk_widget_get_allocated_width(widget));
}

}  // namespace

FocusInView::FocusInView(GtkWidget* anchor) : _anchor(anchor) {
  addWeak(&_anchor);
  _hierarchyHandler = g_signal_connect(
      _anchor, "hierarchy-changed",
      G_CALLBACK(+[](GtkWidget*, GtkWidget*, gpointer self) { static_cast<FocusInView*>(self)->_hookToplevel(); }),
      this);
  _hookToplevel();
}

FocusInView::~FocusInView() {
  _stopWaiting();
  dropWeak(&_focus);
  _unhookToplevel();
  if (_anchor) g_signal_handler_disconnect(_anchor, _hierarchyHandler);
  dropWeak(&_anchor);
}

void FocusInView::_hookToplevel() {
  GtkWidget* toplevel = _anchor ? gtk_widget_get_toplevel(_anchor) : nullptr;
  if (toplevel && !GTK_IS_WINDOW(toplevel)) toplevel = nullptr;
  if (toplevel == _toplevel) return;
  _unhookToplevel();
  _toplevel = toplevel;
  if (!_toplevel) return;
  addWeak(&_toplevel);
  // After the window's own handler: the focus has moved by then.
  _focusHandler = g_signal_connect_after(_toplevel, "set-focus", G_CALLBACK(+[](GtkWindow*, GtkWidget* focus, gpointer self) {
                                           runGuarded("focus in view",
                                                      [&] { static_cast<FocusInView*>(self)->_onFocus(focus); });
                                         }),
                                         this);
}

void FocusInView::_unhookToplevel() {
  if (_toplevel && _focusHandler) g_signal_handler_disconnect(_toplevel, _focusHandler);
  _focusHandler = 0;
  dropWeak(&_toplevel);
}

void FocusInView::_stopWaiting() {
  for (auto& waiting : _waiting) {
    if (waiting->scroller) g_signal_handler_disconnect(waiting->scroller, waiting->handler);
    dropWeak(&waiting->scroller);
  }
  _waiting.clear();
}

void FocusInView::_onFocus(GtkWidget* focus) {
  _stopWaiting();
  dropWeak(&_focus);
  if (!focus || focusByPress()) return;
  _focus = focus;
  addWeak(&_focus);
  // Each scrolled window around it, after its next allocation: an outer one allocates the inner
  // ones first, so it measures the place they have scrolled the widget to.
  for (GtkWidget* at = gtk_widget_get_parent(focus); at; at = gtk_widget_get_parent(at)) {
    if (!GTK_IS_SCROLLED_WINDOW(at)) continue;
    auto waiting = std::make_unique<Waiting>(Waiting{at, 0});
    addWeak(&waiting->scroller);
    waiting->handler = g_signal_connect_after(
        at, "size-allocate", G_CALLBACK(+[](GtkWidget* scroller, GdkRectangle*, gpointer self) {
          auto* view = static_cast<FocusInView*>(self);
          runGuarded("focus in view", [&] {
            if (view->_focus) revealIn(GTK_SCROLLED_WINDOW(scroller), view->_focus);
          });
          // Once: later layouts leave the scrolling to the person.
          for (auto& waiting : view->_waiting) {
            if (waiting->scroller != scroller) continue;
            g_signal_handler_disconnect(scroller, waiting->handler);
            dropWeak(&waiting->scroller);
          }
        }),
        this);
    // A focus moved between widgets already in place changes no size: the layout is asked for.
    gtk_widget_queue_allocate(at);
    _waiting.push_back(std::move(waiting));
  }
}

}  // namespace kelvara
