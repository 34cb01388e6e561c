/*
 * Gives one widget its own CSS provider whose rule colours its text with a named theme colour,
 * written as @name, so the colour follows the theme.
 */
#include "app/features/tasks/text_tint.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/widget.h>

namespace kelvara {

void tintText(Gtk::Widget& widget, const std::string& colorName, const std::string& whileClass) {
  auto provider = Gtk::CssProvider::create();
  const std::string selector = whileClass.empty() ? "*" : "." + whileClass;
  provider->load_from_data(selector + " { color: @" + colorName + "; }");
  // One above application priority, so this rule outranks providers added at application priority.
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

}  // namespace kelvara
