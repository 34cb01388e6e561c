#pragma once

#include <gtkmm/drawingarea.h>

#include "app/core/painted_icons.h"

namespace kelvara {

// A square widget of `size` × `size` logical pixels that paints one of the symbols; the
// picture is centred should the widget be given more room.
class PaintedIcon : public Gtk::DrawingArea {
 public:
  using Painter = void (*)(const Cairo::RefPtr<Cairo::Context>&, double, double);

  PaintedIcon(Painter painter, double size);
  double size() const { return _size; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Painter _painter;
  double _size;
};

class TomatoIcon final : public PaintedIcon {
 public:
  explicit TomatoIcon(double size) : PaintedIcon(paintTomatoIcon, size) {}
};

class PotatoIcon final : public PaintedIcon {
 public:
  explicit PotatoIcon(double size) : PaintedIcon(paintPotatoIcon, size) {}
};

class BasketIcon final : public PaintedIcon {
 public:
  explicit BasketIcon(double size = 24) : PaintedIcon(paintBasketIcon, size) {}
};

class CupIcon final : public PaintedIcon {
 public:
  explicit CupIcon(double size = 28) : PaintedIcon(paintCupIcon, size) {}
};

}  // namespace kelvara
