#pragma once

#include <gtkmm/flowbox.h>

namespace kelvara {

// A horizontal flow box whose items sit one after the other from the start of each line, as
// many on a line as fit, however wide the box is given. Set to start alignment, GTK's flow box
// packs its items at the start, but it also asks only for its widest item's width and then
// gets just that: here it asks for all its items side by side instead, so a wide row keeps
// them on one line and a narrow one wraps them.
class StartPackedFlowBox : public Gtk::FlowBox {
 public:
  StartPackedFlowBox();

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
};

}  // namespace kelvara
