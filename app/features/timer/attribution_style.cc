/*
 * Styles widgets of the attribution sheet with one CSS provider, which is built from the inline
 * sheet on first use and shared by every call. Each call attaches that provider to the given
 * widget's own style context at application priority, then adds the requested style classes, so
 * the rules below reach the widget as soon as its classes match.
 */
#include "app/features/timer/attribution_style.h"

#include <gtkmm/cssprovider.h>

namespace kelvara {

namespace {

// A selected row keeps its rounded shape and gets a 10% tint of the primary colour with a primary
// border. A chevron turns 90 degrees over 150 ms when the kv-open class is added and turns back
// when it is removed.
constexpr char kSheetCss[] = R"css(
.kv-attribution-sheet { padding: 16px 16px 20px 16px; }
.kv-attribution-title { font-weight: bold; }
.kv-attribution-composer { border: 1px solid @kv_border; border-radius: 12px; padding: 6px; }
.kv-attribution-note, .kv-attribution-note:focus { border: none; box-shadow: none; background: transparent;
  min-height: 0; padding: 0 4px; color: @kv_hint; }
.kv-attribution-row { border-radius: 10px; border: 1px solid transparent; padding: 0 4px; }
.kv-attribution-row.kv-attribution-selected { background-color: alpha(@kv_primary, 0.10); border-color: @kv_primary; }
.kv-attribution-chevron { -gtk-icon-transform: none; transition: -gtk-icon-transform 150ms ease-in-out; color: @kv_hint; }
.kv-attribution-chevron.kv-open { -gtk-icon-transform: rotate(90deg); }
.kv-attribution-header { color: @kv_hint; font-weight: 500; }
.kv-attribution-primary { color: @kv_primary; }
.kv-attribution-hint { color: @kv_hint; }
button.kv-attribution-abandon { color: @kv_error; border-color: @kv_error; }
button.kv-attribution-abandon image { color: @kv_error; }
)css";

// The static local is initialised once, thread-safely by the language rules, so the sheet is
// parsed only on the first call and later calls return the same provider.
Glib::RefPtr<Gtk::CssProvider> sheetCss() {
  // Made once and never changed afterwards.
  static const Glib::RefPtr<Gtk::CssProvider> provider = [] {
    auto css = Gtk::CssProvider::create();
    css->load_from_data(kSheetCss);
    return css;
  }();
  return provider;
}

}  // namespace

void styleAttribution(Gtk::Widget& widget, std::initializer_list<const char*> classes) {
  auto context = widget.get_style_context();
  // A provider added to one style context affects only that widget and not its children, so every
  // widget that needs these rules has to be passed here itself.
  context->add_provider(sheetCss(), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  for (const char* name : classes) context->add_class(name);
}

}  // namespace kelvara
