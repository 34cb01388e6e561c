#include "app/core/ui/message_bar.h"

#include <pangomm/attrlist.h>

#include <algorithm>

#include "app/base/log.h"
#include "app/core/tagged_title.h"
#include "app/core/theme_css.h"

namespace kelvara {

namespace {

constexpr int kMaxLines = 3;
constexpr int kBottomMargin = 72;  // above the bottom bar
constexpr int kGap = 8;            // between a moved message and the button below it

// The visible buttons below `widget`, in the overlay's coordinates.
struct ButtonSearch {
  GtkWidget* overlay;
  std::vector<GdkRectangle> found;
};

void collectButtons(GtkWidget* widget, gpointer data) {
  auto* search = static_cast<ButtonSearch*>(data);
  if (!gtk_widget_is_drawable(widget)) return;
  if (GTK_IS_BUTTON(widget)) {
    int x = 0, y = 0;
    if (gtk_widget_translate_coordinates(widget, search->overlay, 0, 0, &x, &y)) {
      search->found.push_back(
          {x, y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)});
    }
    return;
  }
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), collectButtons, data);
}

bool overlaps(const GdkRectangle& a, const GdkRectangle& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

MessageBar::MessageBar(Scheduler& scheduler) : _scheduler(scheduler) {
  // A long message wraps, up to three lines, and is cut only after them.
  _label.set_line_wrap(true);
  _label.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  _label.set_lines(kMaxLines);
  _label.set_ellipsize(Pango::ELLIPSIZE_END);
  _label.set_xalign(0);
  _label.set_use_markup(false);
  _label.get_style_context()->add_class(textStyleClass(TextStyleRole::bodyMedium));
  _surface.get_style_context()->add_class(theme_class::card);
  _surface.set_border_width(12);
  _surface.add(_label);
  _revealer.add(_surface);
  _revealer.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
  _revealer.set_transition_duration(150);
  _revealer.set_valign(Gtk::ALIGN_END);
  _revealer.set_halign(Gtk::ALIGN_FILL);
  _revealer.set_margin_start(12);
  _revealer.set_margin_end(12);
  _revealer.set_margin_bottom(kBottomMargin);
  _revealer.set_reveal_child(false);
  _revealer.show_all();
  _revealer.set_no_show_all(true);
  _revealer.hide();
  // In an overlay the bar places itself: an overlay sizes its children by their natural width,
  // which gives a wrapped message the height of one line.
  _revealer.signal_parent_changed().connect([this](Gtk::Widget*) { _watchOverlay(); });
}

MessageBar::~MessageBar() { _watchOverlay(true); }

void MessageBar::_watchOverlay(bool stop) {
  if (_overlay && _placeHandler) g_signal_handler_disconnect(_overlay, _placeHandler);
  if (_overlay) g_object_remove_weak_pointer(G_OBJECT(_overlay), reinterpret_cast<gpointer*>(&_overlay));
  _overlay = nullptr;
  _placeHandler = 0;
  GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(_revealer.gobj()));
  if (stop || !parent || !GTK_IS_OVERLAY(parent)) return;
  _overlay = parent;
  g_object_add_weak_pointer(G_OBJECT(_overlay), reinterpret_cast<gpointer*>(&_overlay));
  _placeHandler = g_signal_connect(
      _overlay, "get-child-position",
      G_CALLBACK(+[](GtkOverlay* overlay, GtkWidget* child, GdkRectangle* area, gpointer self) -> gboolean {
        auto* bar = static_cast<MessageBar*>(self);
        if (child != GTK_WIDGET(bar->_revealer.gobj())) return FALSE;
        bar->_place(GTK_WIDGET(overlay), area);
        return TRUE;
      }),
      this);
}

// Full width, as high as the wrapped text needs, above the bottom bar; moved up (or to the
// top) when it would cover a button of a sheet or dialog.
void MessageBar::_place(GtkWidget* overlay, GdkRectangle* area) const {
  GtkWidget* bar = GTK_WIDGET(_revealer.gobj());
  const int width = gtk_widget_get_allocated_width(overlay);
  const int height = gtk_widget_get_allocated_height(overlay);
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_height_for_width(bar, width, &minimum, &natural);
  const int side = _revealer.get_margin_start();
  // The card itself, without the margin below it.
  GdkRectangle card{side, height - natural, std::max(1, width - 2 * side), std::max(1, natural - kBottomMargin)};

  if (_revealer.get_visible()) {
    // The buttons of the layers over the main view (the main view's own content scrolls).
    ButtonSearch search{overlay, {}};
    GtkWidget* main = gtk_bin_get_child(GTK_BIN(overlay));
    GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
    for (GList* at = children; at; at = at->next) {
      auto* child = static_cast<GtkWidget*>(at->data);
      if (child != main && child != bar) collectButtons(child, &search);
    }
    g_list_free(children);
    auto covered = [&](const GdkRectangle& r) {
      return std::find_if(search.found.begin(), search.found.end(),
                          [&](const GdkRectangle& b) { return overlaps(r, b); });
    };
    // Up above each button it would cover, while there is room.
    for (auto hit = covered(card); hit != search.found.end(); hit = covered(card)) {
      const int y = hit->y - kGap - card.height;
      if (y < kGap) {
        card.y = kGap;  // no room below: the top of the window
        break;
      }
      card.y = y;
    }
  }
  *area = {0, card.y - _revealer.get_margin_top(), width, natural};
}

bool MessageBar::isMounted() const {
  const Gtk::Container* toplevel = _revealer.get_toplevel();
  return toplevel && toplevel->get_is_toplevel();
}

void MessageBar::showMessage(const std::vector<TitleRun>& runs, Micros duration) {
  std::string text;
  Pango::AttrList attributes;
  for (const TitleRun& run : runs) {
    const auto start = static_cast<unsigned>(text.size());
    text += run.text;
    if (!run.isTag) continue;
    const auto end = static_cast<unsigned>(text.size());
    auto color = Pango::Attribute::create_attr_foreground(static_cast<guint16>(_tagColor.red() * 257),
                                                          static_cast<guint16>(_tagColor.green() * 257),
                                                          static_cast<guint16>(_tagColor.blue() * 257));
    auto weight = Pango::Attribute::create_attr_weight(static_cast<Pango::Weight>(kTagFontWeight));
    color.set_start_index(start);
    color.set_end_index(end);
    weight.set_start_index(start);
    weight.set_end_index(end);
    attributes.insert(color);
    attributes.insert(weight);
  }
  _label.set_text(text);  // never read as markup
  _label.set_attributes(attributes);
  _revealer.show();
  _revealer.set_reveal_child(true);
  _hideTimer = _scheduler.after(duration, [this] { runGuarded("Message bar", [this] { hideMessage(); }); });
}

void MessageBar::showText(const std::string& text, Micros duration) {
  showMessage({TitleRun{text, false}}, duration);
}

void MessageBar::hideMessage() {
  _hideTimer.cancel();
  _revealer.set_reveal_child(false);
  _revealer.hide();
}

}  // namespace kelvara
