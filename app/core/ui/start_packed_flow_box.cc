#include "app/core/ui/start_packed_flow_box.h"

#include <algorithm>

namespace kelvara {

StartPackedFlowBox::StartPackedFlowBox() {
  set_orientation(Gtk::ORIENTATION_HORIZONTAL);
  set_halign(Gtk::ALIGN_START);
}

void StartPackedFlowBox::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::FlowBox::get_preferred_width_vfunc(minimum, natural);
  // The widest full line: each run of as many items as a line may hold, side by side.
  const int perLine = std::max(1, static_cast<int>(get_max_children_per_line()));
  const int spacing = static_cast<int>(get_column_spacing());
  int line = 0;
  int onLine = 0;
  for (const Gtk::Widget* child : get_children()) {
    if (!child->get_visible()) continue;
    if (onLine == perLine) line = onLine = 0;
    int childMinimum = 0, childNatural = 0;
    child->get_preferred_width(childMinimum, childNatural);
    line += (onLine > 0 ? spacing : 0) + childNatural;
    ++onLine;
    natural = std::max(natural, line);
  }
}

}  // namespace kelvara
