#pragma once

#include <gtkmm/scrolledwindow.h>

namespace kelvara {

// A vertical scroller as high as its content is at the width the scroller is given, up to its
// maximum content height. GTK's own scroller asks its content for a height without a width, so
// text and rows that wrap differently in a narrow window leave it too high or too low.
class FittingScroller : public Gtk::ScrolledWindow {
 public:
  FittingScroller();

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
};

}  // namespace kelvara
