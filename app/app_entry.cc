// The application library's exported entry point. Until the start-up sequence lands it
// initialises the toolkit binding and shows a placeholder root view.
#include <gtkmm.h>

#include "engine/host_api.h"

extern "C" __attribute__((visibility("default"))) void kelvara_app_main(kelvara::engine::View& view) {
  Gtk::Main::init_gtkmm_internals();
  auto* label = Gtk::manage(new Gtk::Label("Kelvara"));
  view.setRoot(GTK_WIDGET(label->gobj()));
}
