#include "app/core/ui/sheet_host.h"

#include <glibmm/main.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>

#include <algorithm>

#include "app/core/theme_css.h"
#include "app/core/ui/fitting_scroller.h"
#include "app/core/ui/modal_layers.h"

namespace kelvara {
namespace {

// The sheet's scroller may grow to the height of the layer, which is the window's, less the
// room kept free below the sheet (a message shows there).
void followLayerHeight(Gtk::Overlay& root, Gtk::Widget& sheet, Gtk::ScrolledWindow& scroller) {
  root.signal_size_allocate().connect([&sheet, &scroller](Gtk::Allocation& allocation) {
    const int height = allocation.get_height() - sheet.get_margin_top() - sheet.get_margin_bottom();
    if (height <= 0 || scroller.get_max_content_height() == height) return;
    // Not inside the allocation itself: a resize queued there is lost.
    // A slot bound to the widget is dropped with it.
    Glib::signal_idle().connect_once(
        sigc::bind(sigc::mem_fun(scroller, &Gtk::ScrolledWindow::set_max_content_height), height));
  });
}

// Full width and as high as the content needs at that width, on the bottom edge. An overlay's
// own placement takes the height its child has at its natural width, too low for text that
// wraps in a narrow window.
gboolean placeAtBottomEdge(GtkOverlay* overlay, GtkWidget* widget, GdkRectangle* area, gpointer wanted) {
  if (widget != wanted) return FALSE;
  const int width = gtk_widget_get_allocated_width(GTK_WIDGET(overlay));
  const int height = gtk_widget_get_allocated_height(GTK_WIDGET(overlay));
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_height_for_width(widget, width, &minimum, &natural);
  const int wantedHeight = std::min(std::max(minimum, natural), height);
  *area = GdkRectangle{0, height - wantedHeight, width, wantedHeight};
  return TRUE;
}

void placeAtBottom(Gtk::Overlay& root, Gtk::Widget& child) {
  g_signal_connect(root.gobj(), "get-child-position", G_CALLBACK(placeAtBottomEdge), child.gobj());
}

}  // namespace

std::function<void()> SheetHost::_show(Gtk::Widget& content, SheetOptions options, std::function<void()> dismiss) {
  auto* root = Gtk::make_managed<Gtk::Overlay>();
  root->set_name(options.name);

  auto* revealer = Gtk::make_managed<Gtk::Revealer>();
  revealer->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
  revealer->set_valign(Gtk::ALIGN_END);
  revealer->set_halign(Gtk::ALIGN_FILL);
  auto* sheet = Gtk::make_managed<Gtk::EventBox>();
  sheet->set_name("sheet");
  sheet->get_style_context()->add_class(theme_class::bottomSheet);
  auto* scroller = Gtk::make_managed<FittingScroller>();
  const int overlayHeight = _layers.overlay().get_allocated_height() - _layers.bottomInset();
  if (overlayHeight > 1) scroller->set_max_content_height(overlayHeight);
  sheet->add(*scroller);
  revealer->add(*sheet);
  root->add_overlay(*revealer);
  placeAtBottom(*root, *revealer);
  root->show_all();  // the frame; the content keeps its own visibility
  scroller->add(content);
  if (auto* viewport = scroller->get_child(); viewport && viewport != &content) viewport->show();
  followLayerHeight(*root, *revealer, *scroller);

  // The scroller wraps content that cannot scroll itself in a viewport; the content is taken
  // out of whichever holds it directly.
  Gtk::Bin* holder = scroller;
  if (auto* viewport = dynamic_cast<Gtk::Bin*>(scroller->get_child()); viewport && viewport != &content)
    holder = viewport;

  auto remove = pushModalLayer(_layers, *root, "sheet-backdrop", *holder,
                               {options.dismissible, std::move(options.onCloseRequest)}, std::move(dismiss));
  revealer->set_reveal_child(true);
  return remove;
}

}  // namespace kelvara
