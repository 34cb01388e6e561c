#pragma once

#include <glibmm/extraclassinit.h>
#include <gtkmm/popover.h>

namespace kelvara {

// The program's popover. Its accessible object answers for it once it is destroyed: the
// toolkit's own one then asks the destroyed popover whether it is modal and logs a critical.
// That happens whenever an accessibility client reads a popover after it went away (a tag
// list made and dropped between two keys, a picker closed with its sheet).
class AppPopover : public Glib::ExtraClassInit, public Gtk::Popover {
 public:
  AppPopover();
  explicit AppPopover(Gtk::Widget& relativeTo);
};

}  // namespace kelvara
