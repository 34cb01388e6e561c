#include "app/core/ui/fitting_scroller.h"

#include <algorithm>

namespace kelvara {

FittingScroller::FittingScroller() {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  set_propagate_natural_height(true);
}

Gtk::SizeRequestMode FittingScroller::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void FittingScroller::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  Gtk::ScrolledWindow::get_preferred_height_vfunc(minimum, natural);
  const Gtk::Widget* child = get_child();
  if (!child || !child->get_visible()) return;
  // What the scroller adds around its content (frame, a scrollbar that is not an overlay), in
  // each direction: its own request less its content's, both measured without a width.
  int contentMinimumWidth = 0, contentNaturalWidth = 0, ownMinimumWidth = 0, ownNaturalWidth = 0;
  child->get_preferred_width(contentMinimumWidth, contentNaturalWidth);
  Gtk::ScrolledWindow::get_preferred_width_vfunc(ownMinimumWidth, ownNaturalWidth);
  int contentMinimum = 0, contentNatural = 0;
  child->get_preferred_height(contentMinimum, contentNatural);
  const int maximum = get_max_content_height();
  const auto fitted = [&](int height) { return maximum >= 0 ? std::min(height, maximum) : height; };
  const int aroundHeight = std::max(0, natural - fitted(contentNatural));

  const int contentWidth = std::max(contentMinimumWidth, width - std::max(0, ownMinimumWidth - contentMinimumWidth));
  int atWidthMinimum = 0, atWidthNatural = 0;
  child->get_preferred_height_for_width(contentWidth, atWidthMinimum, atWidthNatural);
  natural = std::max(minimum, fitted(atWidthNatural) + aroundHeight);
}

}  // namespace kelvara
