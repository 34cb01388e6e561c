#pragma once

#include <glibmm/refptr.h>

#include <initializer_list>

#include "app/core/app_theme.h"
#include "app/core/theme_css.h"

namespace Gtk {
class Container;
class CssProvider;
class Label;
class Widget;
}  // namespace Gtk

namespace kelvara {

// The warehouse's own classes, over the program's theme colours (@kv_primary …).
namespace warehouse_class {
inline constexpr char pill[] = "kv-wh-pill";              // a top tab; :checked is the chosen one
inline constexpr char modeTab[] = "kv-wh-mode-tab";       // a mode tab; :checked is the chosen one
inline constexpr char rangeChip[] = "kv-wh-range-chip";   // the grain in the range bar
inline constexpr char todayHeader[] = "kv-wh-today-header";
inline constexpr char grainCard[] = "kv-wh-grain-card";
inline constexpr char accentIcon[] = "kv-wh-accent";      // an icon in the primary colour
inline constexpr char bold[] = "kv-wh-bold";
inline constexpr char semiBold[] = "kv-wh-semibold";
inline constexpr char total[] = "kv-wh-total";            // the large count of a totals tile
inline constexpr char small[] = "kv-wh-small";            // 13 px text
inline constexpr char selectedRow[] = "kv-wh-selected";   // a selected record, tinted in primary
}  // namespace warehouse_class

// The style sheet of those classes, added to the screen while a warehouse is shown.
Glib::RefPtr<Gtk::CssProvider> makeWarehouseCss();

void addClasses(Gtk::Widget& widget, std::initializer_list<const char*> classes);

// The theme the widget is drawn in now, told apart by the page background it resolves
// (the light theme when the program's colours are not installed).
AppTheme themeOfWidget(Gtk::Widget& widget);

// Takes every (managed) child out of `container` and deletes it from the main loop: a managed
// widget taken out of its container stays alive until deleted, and a child may be the one
// whose handler is running now.
void discardChildren(Gtk::Container& container);

// A managed label with these classes, plain text (never markup).
Gtk::Label& makeLabel(const std::string& text, std::initializer_list<const char*> classes = {});

}  // namespace kelvara
