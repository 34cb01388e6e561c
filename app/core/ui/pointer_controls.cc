#include "app/core/ui/pointer_controls.h"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

namespace kelvara {
namespace {

bool takesPressesOfItsOwn(GtkWidget* widget) {
  return gtk_widget_get_can_focus(widget) || GTK_IS_BUTTON(widget) || GTK_IS_SWITCH(widget) ||
         GTK_IS_RANGE(widget) || GTK_IS_ENTRY(widget) || GTK_IS_TEXT_VIEW(widget);
}

// The focused widget of the control's window is the control or lies inside it (a drop-down's
// focus sits on its inner button).
bool holdsFocus(GtkWidget* control) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(control);
  if (!GTK_IS_WINDOW(toplevel)) return false;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(toplevel));
  return focus && (focus == control || gtk_widget_is_ancestor(focus, control));
}

}  // namespace

bool pressFellOnControl(const GdkEventButton& event, Gtk::Widget& area) {
  GtkWidget* root = GTK_WIDGET(area.gobj());
  GtkWidget* widget = gtk_get_event_widget(reinterpret_cast<GdkEvent*>(const_cast<GdkEventButton*>(&event)));
  if (!widget || (widget != root && !gtk_widget_is_ancestor(widget, root))) return false;
  for (; widget && widget != root; widget = gtk_widget_get_parent(widget)) {
    if (takesPressesOfItsOwn(widget)) return true;
  }
  return false;
}

void passWheelUntilFocused(Gtk::Widget& control) {
  control.add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK);
  // Before the control's own handler: stopping the emission with "not handled" skips the
  // control and hands the wheel on to its parents, the page's scroller among them.
  g_signal_connect(control.gobj(), "scroll-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer) -> gboolean {
                     if (holdsFocus(widget)) return FALSE;
                     g_signal_stop_emission_by_name(widget, "scroll-event");
                     return FALSE;
                   }),
                   nullptr);
}

}  // namespace kelvara
