/*
 * A drawing area that asks for a square of ceil(size) pixels and paints its symbol at exactly size
 * × size, centred in whatever room it is given.
 */
#include "app/core/painted_icon.h"

#include <cmath>

namespace kelvara {

PaintedIcon::PaintedIcon(Painter painter, double size) : _painter(painter), _size(size) {
  const int side = static_cast<int>(std::ceil(size));
  set_size_request(side, side);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

bool PaintedIcon::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cr->save();
  cr->translate((get_allocated_width() - _size) / 2, (get_allocated_height() - _size) / 2);
  _painter(cr, _size, _size);
  cr->restore();
  return true;
}

}  // namespace kelvara
