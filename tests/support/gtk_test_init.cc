#include "tests/support/gtk_test_init.h"

#include <gtk/gtk.h>
#include <gtkmm/main.h>

namespace kelvara::testing {

bool initGtkForTests() {
  static const bool opened = [] {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    Gtk::Main::init_gtkmm_internals();
    return true;
  }();
  return opened;
}

}  // namespace kelvara::testing
