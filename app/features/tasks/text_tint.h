#pragma once

#include <string>

namespace Gtk {
class Widget;
}  // namespace Gtk

namespace kelvara {

// Paints the widget's text (and symbolic icons) in a theme colour, "kv_primary", "kv_hint" or
// "kv_error", which follows the theme when it changes; with `whileClass`, only while the widget
// carries that style class.
void tintText(Gtk::Widget& widget, const std::string& colorName, const std::string& whileClass = "");

}  // namespace kelvara
