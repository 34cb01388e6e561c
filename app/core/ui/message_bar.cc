#include "app/core/ui/message_bar.h"

#include <pangomm/attrlist.h>

#include "app/base/log.h"
#include "app/core/tagged_title.h"
#include "app/core/theme_css.h"

namespace kelvara {

MessageBar::MessageBar(Scheduler& scheduler) : _scheduler(scheduler) {
  _label.set_ellipsize(Pango::ELLIPSIZE_END);
  _label.set_single_line_mode(true);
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
  _revealer.set_margin_bottom(72);  // above the bottom bar
  _revealer.set_reveal_child(false);
  _revealer.show_all();
  _revealer.set_no_show_all(true);
  _revealer.hide();
}

MessageBar::~MessageBar() = default;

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
