#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <memory>
#include <string>

namespace kelvara {

// A page that is not built yet: its symbol (when given) over its name, centred.
class PlaceholderPage : public Gtk::Box {
 public:
  PlaceholderPage(std::unique_ptr<Gtk::Widget> icon, const std::string& label);

 private:
  std::unique_ptr<Gtk::Widget> _icon;
  Gtk::Label _label;
};

}  // namespace kelvara
