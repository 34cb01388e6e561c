#include "app/core/ui/fitting_scroller.h"

#include <algorithm>

namespace kelvara {

FittingScroller::FittingScroller() {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  set_propagate_natural_height(true);
}

Gtk::SizeRequestMode FittingScroller::get_request_mode_vfunc() const { return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void FittingScroller::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  // GTK's own least height stays (it keeps room for a scrollbar); the natural one is ours.
  Gtk::ScrolledWindow::get_preferred_height_vfunc(minimum, natural);
  const Gtk::Widget* child = get_child();
  if (!child || !child->get_visible()) return;
  // The scroller's own frame around its content: its CSS margin, border and padding.
  const auto style = get_style_context();
  const auto state = style->get_state();
  const Gtk::Border margin = style->get_margin(state);
  const Gtk::Border border = style->get_border(state);
  const Gtk::Border padding = style->get_padding(state);
  const int aroundWidth = margin.get_left() + margin.get_right() + border.get_left() + border.get_right() +
                          padding.get_left() + padding.get_right();
  const int aroundHeight = margin.get_top() + margin.get_bottom() + border.get_top() + border.get_bottom() +
                           padding.get_top() + padding.get_bottom();
  // A scrollbar that is no overlay takes room only while the content is higher than the
  // scroller may be, and then the scroller is at its maximum anyway: the content is measured
  // at the whole width inside the frame, as GTK lays it out when it fits.
  int contentMinimumWidth = 0, contentNaturalWidth = 0;
  child->get_preferred_width(contentMinimumWidth, contentNaturalWidth);
  int atWidthMinimum = 0, atWidthNatural = 0;
  child->get_preferred_height_for_width(std::max(contentMinimumWidth, width - aroundWidth), atWidthMinimum,
                                        atWidthNatural);
  int content = atWidthNatural;
  if (get_min_content_height() >= 0) content = std::max(content, get_min_content_height());
  if (get_max_content_height() >= 0) content = std::min(content, get_max_content_height());
  natural = std::max(minimum, content + aroundHeight);
}

}  // namespace kelvara
