#include "app/core/ui/message_bar.h"

#include <pangomm/attrlist.h>

#include <algorithm>

#include "app/base/glib_scheduler.h"
#include "app/base/log.h"
#include "app/core/tagged_title.h"
#include "app/core/theme_css.h"

namespace kelvara {

namespace {

constexpr int kMaxLines = 3;
constexpr int kAboveBottomBar = 72;  // over the view, whose bottom bar stays readable
constexpr int kGap = 12;             // to the window's edges, and to a layer's content above

// Whether a sheet or dialog lies over the view: an overlay child besides the view and the bar.
bool layerOpen(GtkWidget* overlay, GtkWidget* bar) {
  GtkWidget* main = gtk_bin_get_child(GTK_BIN(overlay));
  GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
  bool open = false;
  for (GList* at = children; at && !open; at = at->next) {
    auto* child = static_cast<GtkWidget*>(at->data);
    open = child != main && child != bar && gtk_widget_get_visible(child);
  }
  g_list_free(children);
  return open;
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
  // Margins rather than a border width: the card's background covers the whole of it.
  _label.set_margin_start(12);
  _label.set_margin_end(12);
  _label.set_margin_top(12);
  _label.set_margin_bottom(12);
  _surface.add(_label);
  _revealer.add(_surface);
  _revealer.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
  _revealer.set_transition_duration(150);
  _revealer.set_valign(Gtk::ALIGN_END);
  _revealer.set_halign(Gtk::ALIGN_FILL);
  _revealer.set_margin_start(kGap);
  _revealer.set_margin_end(kGap);
  _revealer.set_reveal_child(false);
  _revealer.show_all();
  _revealer.set_no_show_all(true);
  _revealer.hide();
  // In an overlay the bar places itself: an overlay sizes its children by their natural width,
  // which gives a wrapped message the height of one line.
  _revealer.signal_parent_changed().connect([this](Gtk::Widget*) { _watchOverlay(); });
}

MessageBar::~MessageBar() {
  *_alive = false;
  _watchOverlay(true);
}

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

// Full width, as high as the wrapped text needs, on the bottom: above the bottom bar, or at the
// window's edge while a layer lies over the view (the layer keeps its content above the card).
void MessageBar::_place(GtkWidget* overlay, GdkRectangle* area) {
  GtkWidget* bar = GTK_WIDGET(_revealer.gobj());
  const int width = gtk_widget_get_allocated_width(overlay);
  const int height = gtk_widget_get_allocated_height(overlay);
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_height_for_width(bar, width, &minimum, &natural);
  const int bottom = layerOpen(overlay, bar) ? kGap : kAboveBottomBar;
  *area = {0, height - bottom - natural, width, natural};
  // A new width may wrap the text anew; the layers hear it after this allocation.
  if (showing() && _cardHeight() + 2 * kGap != _room) {
    postToMainLoop(
        [alive = std::weak_ptr<bool>(_alive), this] {
          if (alive.lock() && showing()) _setRoom(_cardHeight() + 2 * kGap);
        },
        PostPriority::idle, "message bar room");
  }
}

int MessageBar::_cardHeight() const {
  if (!_overlay) return 0;
  int minimum = 0, natural = 0;
  const int width = std::max(1, gtk_widget_get_allocated_width(_overlay) - 2 * kGap);
  gtk_widget_get_preferred_height_for_width(GTK_WIDGET(_surface.gobj()), width, &minimum, &natural);
  return natural;
}

void MessageBar::_setRoom(int room) {
  if (room == _room) return;
  _room = room;
  _roomChanges.emit(room);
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
  // Over the sheets and dialogs opened since the bar was placed.
  if (_overlay) gtk_overlay_reorder_overlay(GTK_OVERLAY(_overlay), GTK_WIDGET(_revealer.gobj()), -1);
  _revealer.show();
  _revealer.set_reveal_child(true);
  _setRoom(_cardHeight() + 2 * kGap);
  _hideTimer = _scheduler.after(duration, [this] { runGuarded("Message bar", [this] { hideMessage(); }); });
}

void MessageBar::showText(const std::string& text, Micros duration) {
  showMessage({TitleRun{text, false}}, duration);
}

void MessageBar::hideMessage() {
  _hideTimer.cancel();
  _revealer.set_reveal_child(false);
  _revealer.hide();
  _setRoom(0);
}

}  // namespace kelvara
