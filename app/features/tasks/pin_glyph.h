#pragma once

#include <gtkmm/drawingarea.h>

namespace kelvara {

// The tile's pin, painted: filled in the theme's primary colour while pinned, outlined in its
// hint colour while not. The icon theme has only a filled pin, and a symbolic icon takes the
// colour of whatever rule styles images in the row, so the shape and its colour are drawn here.
class PinGlyph : public Gtk::DrawingArea {
 public:
  static constexpr int kSize = 16;

  explicit PinGlyph(bool pinned);
  bool pinned() const { return _pinned; }
  void setPinned(bool pinned);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  bool _pinned;
};

}  // namespace kelvara
