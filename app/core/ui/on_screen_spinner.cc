/*
 * Paints a busy ring by hand and asks the frame clock for frames only while it is both spinning
 * and mapped. setSpinning, on_map and on_unmap all go through _apply, which adds or removes the
 * one tick callback, so _tick is nonzero exactly while frames are wanted. Each tick turns the
 * frame time into a fraction of a second and queues a redraw. on_draw then strokes a faint full
 * ring and a brighter arc that starts at that fraction.
 */
#include "app/core/ui/on_screen_spinner.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <atkmm/object.h>
#include <gdkmm/frameclock.h>

#include "app/core/theme_css.h"

namespace kelvara {
namespace {

constexpr int kDefaultSide = 16;  // a stock spinner's size
constexpr double kTrackAlpha = 0.25;
constexpr double kArcFraction = 0.3;  // of the ring, for the bright arc

}  // namespace

OnScreenSpinner::OnScreenSpinner() {
  get_style_context()->add_class(theme_class::spinner);
  // Read out as a stock spinner is.
  if (auto accessible = get_accessible()) {
    accessible->set_role(Atk::ROLE_ANIMATION);
    accessible->set_name("Spinner");
  }
}

void OnScreenSpinner::setSpinning(bool spinning) {
  if (spinning == _spinning) return;
  _spinning = spinning;
  _apply();
  queue_draw();
}

void OnScreenSpinner::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = kDefaultSide;
}

void OnScreenSpinner::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = kDefaultSide;
}

bool OnScreenSpinner::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!_spinning) return true;
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  const double side = std::min(width, height);
  if (side <= 0) return true;
  // The line is an eighth of the side, but at least 1.5. For the default 16 px side that gives 2,
  // and a radius of (16 - 2) / 2 = 7 keeps the whole stroke inside the allocation.
  const double line = std::max(1.5, side / 8);
  const double radius = (side - line) / 2;
  const Gdk::RGBA color = get_style_context()->get_color(get_state_flags());

  cr->save();
  cr->set_line_width(line);
  cr->set_line_cap(Cairo::LINE_CAP_ROUND);
  cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), color.get_alpha() * kTrackAlpha);
  cr->arc(width / 2, height / 2, radius, 0, 2 * std::numbers::pi);
  cr->stroke();
  // Cairo angles start at three o'clock and grow clockwise on screen, so taking off a quarter turn
  // moves _turn 0 to the top. At _turn 0.5 the arc starts at a quarter turn, the bottom.
  const double start = (_turn - 0.25) * 2 * std::numbers::pi;  // from the top, clockwise
  cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), color.get_alpha());
  cr->arc(width / 2, height / 2, radius, start, start + kArcFraction * 2 * std::numbers::pi);
  cr->stroke();
  cr->restore();
  return true;
}

void OnScreenSpinner::on_map() {
  Gtk::DrawingArea::on_map();
  _apply();
}

void OnScreenSpinner::on_unmap() {
  Gtk::DrawingArea::on_unmap();
  _apply();
}

void OnScreenSpinner::_apply() {
  const bool wanted = _spinning && get_mapped();
  // Checking _tick keeps at most one callback, so a second map does not add another one.
  if (wanted && _tick == 0) {
    _tick = add_tick_callback(sigc::mem_fun(*this, &OnScreenSpinner::_onTick));
  } else if (!wanted && _tick != 0) {
    remove_tick_callback(_tick);
    _tick = 0;
  }
}

bool OnScreenSpinner::_onTick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  const gint64 micros = clock->get_frame_time();
  // Only the part of the frame time within the current second counts: a frame at 2,250,000 µs
  // gives _turn 0.25.
  _turn = static_cast<double>(micros % 1'000'000) / 1'000'000;
  ++_framesTurned;
  queue_draw();
  return true;
}

}  // namespace kelvara
