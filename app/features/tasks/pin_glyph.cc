#include "app/features/tasks/pin_glyph.h"

#include <gdkmm/rgba.h>

#include <array>
#include <utility>

namespace kelvara {
namespace {

// A push pin in a 16 × 16 box: the head, the body widening to its collar, and the needle.
constexpr std::array<std::pair<double, double>, 15> kOutline{{
    {4.5, 1.0},  {11.5, 1.0}, {11.5, 2.75}, {10.5, 2.75}, {10.9, 5.75}, {12.75, 9.5}, {9.0, 9.5}, {9.0, 13.75},
    {8.0, 15.25}, {7.0, 13.75}, {7.0, 9.5}, {3.25, 9.5}, {5.1, 5.75}, {5.5, 2.75}, {4.5, 2.75},
}};

}  // namespace

PinGlyph::PinGlyph(bool pinned) : _pinned(pinned) {
  set_size_request(kSize, kSize);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  // The colours are the theme's: a light/dark switch paints the pin again.
  signal_style_updated().connect([this] { queue_draw(); });
}

void PinGlyph::setPinned(bool pinned) {
  if (pinned == _pinned) return;
  _pinned = pinned;
  queue_draw();
}

bool PinGlyph::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  Gdk::RGBA color;
  if (!get_style_context()->lookup_color(_pinned ? "kv_primary" : "kv_hint", color)) color.set_rgba(0.5, 0.5, 0.5, 1);
  const double w = get_allocated_width(), h = get_allocated_height();
  cr->save();
  cr->translate((w - kSize) / 2, (h - kSize) / 2);
  cr->move_to(kOutline[0].first, kOutline[0].second);
  for (size_t i = 1; i < kOutline.size(); ++i) cr->line_to(kOutline[i].first, kOutline[i].second);
  cr->close_path();
  cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), color.get_alpha());
  if (_pinned) {
    cr->fill();
  } else {
    cr->set_line_width(1.25);
    cr->set_line_join(Cairo::LINE_JOIN_ROUND);
    cr->stroke();
  }
  cr->restore();
  return true;
}

}  // namespace kelvara
