#pragma once

#include <cstdint>

#include <gtkmm/drawingarea.h>

namespace kelvara {

// A busy indicator that turns only while it is on screen, painted by hand: a ring with a
// bright arc going round in the style's colour. A stock spinner draws an icon theme SVG, which
// pulls a whole SVG library into the process for a loading state that lasts a moment, and its
// animation runs on the frame clock even in a stack page nobody sees; this one asks the frame
// clock for frames only while it is mapped and spinning, and paints nothing when stopped.
class OnScreenSpinner : public Gtk::DrawingArea {
 public:
  OnScreenSpinner();

  // Whether it turns whenever it is shown.
  void setSpinning(bool spinning);
  bool spinning() const { return _spinning; }
  // Whether it is turning now: spinning and on screen.
  bool turning() const { return _tick != 0; }
  // How many frames it has turned by, so a caller can see it stays still off screen.
  std::uint64_t framesTurned() const { return _framesTurned; }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_map() override;
  void on_unmap() override;

 private:
  void _apply();
  bool _onTick(const Glib::RefPtr<Gdk::FrameClock>& clock);

  bool _spinning = false;
  guint _tick = 0;
  double _turn = 0;  // 0 … 1, one full turn a second
  std::uint64_t _framesTurned = 0;
};

}  // namespace kelvara
