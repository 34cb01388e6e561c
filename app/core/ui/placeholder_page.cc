/*
 * Centres an optional icon over a titleMedium label and expands to fill its parent. The page owns
 * the icon through _icon, so the packed widget lives as long as the page does, and show_all makes
 * the whole page visible at once.
 */
#include "app/core/ui/placeholder_page.h"

#include "app/core/theme_css.h"

namespace kelvara {

PlaceholderPage::PlaceholderPage(std::unique_ptr<Gtk::Widget> icon, const std::string& label)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), _icon(std::move(icon)), _label(label) {
  set_valign(Gtk::ALIGN_CENTER);
  set_halign(Gtk::ALIGN_CENTER);
  set_hexpand(true);
  set_vexpand(true);
  if (_icon) {
    _icon->set_halign(Gtk::ALIGN_CENTER);
    pack_start(*_icon, Gtk::PACK_SHRINK);
  }
  _label.get_style_context()->add_class(textStyleClass(TextStyleRole::titleMedium));
  pack_start(_label, Gtk::PACK_SHRINK);
  show_all();
}

}  // namespace kelvara
