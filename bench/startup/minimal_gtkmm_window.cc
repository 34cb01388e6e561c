// The start-up benchmark's floor for memory: the same window as minimal_gtk_window.cc, made
// through the C++ wrappers kelvara is written with, so that the libraries every gtkmm program
// maps count in the floor and not against kelvara.
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

int main(int argc, char** argv) {
  Gtk::Main kit(argc, argv);
  Gtk::Window window;
  window.set_title("Kelvara");
  window.set_default_size(1280, 720);
  Gtk::Label label("Kelvara");
  window.add(label);
  window.show_all();
  Gtk::Main::run(window);
  return 0;
}
