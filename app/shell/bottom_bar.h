#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>

#include <array>
#include <functional>
#include <string>

#include "app/core/color.h"
#include "app/core/painted_icon.h"

namespace kelvara {

// The shell's bottom bar: three equal items (symbol over label) under a hairline; each item's
// look follows the tab position through bottomBarItemStyle. A click asks for its tab.
class BottomBar : public Gtk::Box {
 public:
  static constexpr int kItemCount = 3;

  explicit BottomBar(std::function<void(int index)> onSelect);

  // Redraws the items at the tab position `animationValue`.
  void update(double animationValue, Color textMuted, Color primary, Color border);
  void setLabels(const std::array<std::string, kItemCount>& labels);

  Gtk::Button& itemButton(int index) { return _buttons[index]; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  class Item : public Gtk::DrawingArea {
   public:
    Item(PaintedIcon::Painter painter, BottomBar& bar, int index);
    std::string label;

   protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

   private:
    PaintedIcon::Painter _painter;
    BottomBar& _bar;
    int _index;
  };

  std::array<Gtk::Button, kItemCount> _buttons;
  std::array<std::unique_ptr<Item>, kItemCount> _items;
  double _value = 0;
  Color _textMuted, _primary, _border;
};

}  // namespace kelvara
