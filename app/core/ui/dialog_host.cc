#include "app/core/ui/dialog_host.h"

#include <gtkmm/eventbox.h>
#include <gtkmm/overlay.h>

#include "app/core/theme_css.h"

namespace kelvara {

std::function<void()> DialogHost::_show(Gtk::Widget& content, DialogOptions options, std::function<void()> dismiss) {
  auto* root = Gtk::make_managed<Gtk::Overlay>();
  root->set_name(options.name);
  // The card is an event box of its own, so clicks on it never reach the backdrop.
  auto* card = Gtk::make_managed<Gtk::EventBox>();
  card->set_name("dialog-card");
  card->get_style_context()->add_class(theme_class::dialog);
  card->set_halign(Gtk::ALIGN_CENTER);
  card->set_valign(Gtk::ALIGN_CENTER);
  card->set_margin_start(24);
  card->set_margin_end(24);
  card->set_margin_top(24);
  card->set_margin_bottom(24);
  root->add_overlay(*card);
  root->show_all();  // the frame; the content keeps its own visibility
  card->add(content);

  return pushModalLayer(_layers, *root, "dialog-backdrop", *card, {options.dismissible, {}}, std::move(dismiss));
}

}  // namespace kelvara
