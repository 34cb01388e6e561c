#include "tests/support/gtk_test_init.h"

#include <gtk/gtk.h>
#include <gtkmm/main.h>

#include "app/core/ui/popover_accessibles.h"

namespace kelvara::testing {

bool initGtkForTests() {
  static const bool opened = [] {
    // A GTK or GLib critical is a fault of the program: it ends the test at once, with its
    // message, as G_DEBUG=fatal-criticals (which CTest sets for GUI tests) does.
    const GLogLevelFlags fatal = g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK));
    g_log_set_always_fatal(static_cast<GLogLevelFlags>(fatal | G_LOG_LEVEL_CRITICAL));
    if (!gtk_init_check(nullptr, nullptr)) return false;
    Gtk::Main::init_gtkmm_internals();
    installPopoverAccessibles();  // as the program does at start-up
    return true;
  }();
  return opened;
}

}  // namespace kelvara::testing
