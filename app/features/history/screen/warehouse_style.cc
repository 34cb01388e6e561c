/*
 * Shared helpers for the warehouse widgets: a style sheet for the warehouse_class names, drawn in
 * the program's @kv_ colours; adding style classes; telling the current theme from the resolved
 * background colour; deferred deletion of a container's children; and a plain-text label factory.
 * The view code uses them together: labels and icons get classes through addClasses, and show()
 * clears old widgets through discardChildren.
 */
#include "app/features/history/screen/warehouse_style.h"

#include <glibmm/main.h>
#include <gtkmm/container.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/widget.h>

namespace kelvara {

Glib::RefPtr<Gtk::CssProvider> makeWarehouseCss() {
  using namespace warehouse_class;
  // The selectors are built from the class constants, so renaming a constant keeps the sheet in
  // step. The @kv_ colours are resolved when styles are computed, from whichever provider defines
  // them.
  const std::string css = std::string() +
      "button." + pill + " { border-radius: 20px; padding: 6px 16px; background-image: none;"
      " background-color: transparent; border: 1px solid @kv_outline_variant; color: @kv_on_surface_variant;"
      " font-weight: 500; box-shadow: none; }\n"
      "button." + pill + ":checked { background-color: @kv_primary_container; border-color: @kv_primary;"
      " color: @kv_primary; font-weight: 600; }\n"
      "button." + modeTab + " { border-radius: 0; border: none; border-bottom: 2px solid transparent;"
      " background-image: none; background-color: transparent; box-shadow: none; padding: 8px 8px;"
      " min-width: 0; color: @kv_on_surface_variant; }\n"
      "button." + modeTab + ":checked { border-bottom-color: @kv_primary; color: @kv_primary; font-weight: 600; }\n"
      "." + rangeChip + " { border-radius: 10px; padding: 2px 10px; background-color: @kv_primary_container;"
      " color: @kv_on_primary_container; }\n"
      "button." + todayHeader + " { border-radius: 8px; border: none; background-image: none;"
      " background-color: transparent; box-shadow: none; padding: 8px; }\n"
      "button." + grainCard + " { border-radius: 12px; padding: 12px; background-image: none;"
      " background-color: @kv_surface; border: 1px solid @kv_outline_variant; box-shadow: none; }\n"
      "." + accentIcon + " { color: @kv_primary; }\n"
      "." + bold + " { font-weight: 700; }\n"
      "." + semiBold + " { font-weight: 600; }\n"
      "." + total + " { font-size: 28px; font-weight: 600; }\n"
      "." + small + " { font-size: 13px; }\n"
      "." + selectedRow + " { background-color: alpha(@kv_primary, 0.078); }\n";
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  return provider;
}

void addClasses(Gtk::Widget& widget, std::initializer_list<const char*> classes) {
  auto context = widget.get_style_context();
  for (const char* name : classes) context->add_class(name);
}

// It looks up kv_background and turns each 0–1 channel into 0–255, rounding to nearest; for
// example 0.5 becomes int(127.5 + 0.5) = 128. The result is compared with the dark theme's
// scaffold background made opaque, so alpha plays no part. An exact match gives dark; any other
// colour, or a failed lookup, gives light.
AppTheme themeOfWidget(Gtk::Widget& widget) {
  const AppTheme dark = buildAppTheme(Brightness::dark);
  Gdk::RGBA rgba;
  if (widget.get_style_context()->lookup_color("kv_background", rgba)) {
    const Color background = Color::fromArgb(255, static_cast<int>(rgba.get_red() * 255 + 0.5),
                                             static_cast<int>(rgba.get_green() * 255 + 0.5),
                                             static_cast<int>(rgba.get_blue() * 255 + 0.5));
    const Color darkBackground = dark.scaffoldBackground.withAlpha(255);
    if (background == darkBackground) return dark;
  }
  return buildAppTheme(Brightness::light);
}

void discardChildren(Gtk::Container& container) {
  std::vector<Gtk::Widget*> children = container.get_children();
  // An empty container returns early, so no idle callback is queued.
  if (children.empty()) return;
  for (Gtk::Widget* child : children) container.remove(*child);
  // The callback gets its own copy of the pointers and runs once. Until then the removed widgets
  // sit unparented.
  Glib::signal_idle().connect_once([children] {
    for (Gtk::Widget* child : children) delete child;
  });
}

Gtk::Label& makeLabel(const std::string& text, std::initializer_list<const char*> classes) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  // Markup is switched off explicitly, so text containing < or & is drawn as written.
  label->set_use_markup(false);
  addClasses(*label, classes);
  return *label;
}

}  // namespace kelvara
