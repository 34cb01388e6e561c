/*
 * Draws the shell's bottom bar as a homogeneous row of three buttons, each holding a drawing area
 * that paints a pill, an icon and a label. update stores the animation value and theme colours on
 * the bar, and each item reads them through bottomBarItemStyle when it redraws. setLabels sets
 * each item's text, its button's accessible name and tooltip. The bar paints a hairline in the
 * border colour over its top edge after its children.
 */
#include "app/shell/bottom_bar.h"

#include <pangomm/layout.h>

#include "app/base/log.h"
#include "app/core/app_theme.h"
#include "app/core/painted_icons.h"
#include "app/core/text_style_attributes.h"
#include "app/shell/bottom_bar_style.h"

namespace kelvara {
namespace {

// Item height in pixels; the 56 by 30 pill sits 6 pixels below the item's top, and the label
// starts 4 pixels under the pill.
constexpr int kItemHeight = 60;
constexpr double kPillWidth = 56;
constexpr double kPillHeight = 30;
constexpr double kPillTop = 6;

// Color channels run 0-255 while Cairo takes 0-1, so each channel is divided by 255.
void setSource(const Cairo::RefPtr<Cairo::Context>& cr, Color color) {
  cr->set_source_rgba(color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0, color.alpha() / 255.0);
}

}  // namespace

BottomBar::Item::Item(PaintedIcon::Painter painter, BottomBar& bar, int index)
    : _painter(painter), _bar(bar), _index(index) {
  set_size_request(-1, kItemHeight);
}

bool BottomBar::Item::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  runGuarded("Bottom bar item", [&] {
    const BottomBarItemStyle style = bottomBarItemStyle(_bar._value, _index, _bar._textMuted, _bar._primary);
    const double width = get_allocated_width();
    // Centres the pill horizontally: a 120-wide item puts it at x 32.
    const double pillX = (width - kPillWidth) / 2;
    // The fully rounded pill behind the symbol.
    const double radius = kPillHeight / 2;
    cr->begin_new_sub_path();
    // Two half circles of radius 15 joined by close_path make the rounded pill: the left arc
    // sweeps from bottom to top through the left side, the right arc from top to bottom through
    // the right.
    cr->arc(pillX + radius, kPillTop + radius, radius, M_PI / 2, 3 * M_PI / 2);
    cr->arc(pillX + kPillWidth - radius, kPillTop + radius, radius, -M_PI / 2, M_PI / 2);
    cr->close_path();
    setSource(cr, _bar._primary.withAlpha(style.pillAlpha));
    cr->fill();
    // The symbol at its opacity.
    cr->save();
    // Centres the 24-pixel icon horizontally and inside the pill vertically: y = 6 + (30 − 24) / 2
    // = 9.
    cr->translate((width - kBottomBarIconSize) / 2, kPillTop + (kPillHeight - kBottomBarIconSize) / 2);
    // Painting into a group and compositing it with paint_with_alpha applies the opacity once to
    // the whole icon, not to each of the painter's strokes.
    cr->push_group();
    _painter(cr, kBottomBarIconSize, kBottomBarIconSize);
    cr->pop_group_to_source();
    cr->paint_with_alpha(style.iconOpacity);
    cr->restore();
    // The label under it.
    TextStyle textStyle;
    textStyle.size = kBottomBarLabelPoints;
    textStyle.weight = kBottomBarLabelWeight;
    auto layout = create_pango_layout(label);  // plain text, never markup
    layout->set_font_description(fontDescriptionFor(textStyle));
    // The width is given in Pango units so the label is centred in the item and ellipsized when
    // longer than the item.
    layout->set_width(static_cast<int>(width * PANGO_SCALE));
    layout->set_alignment(Pango::ALIGN_CENTER);
    layout->set_ellipsize(Pango::ELLIPSIZE_END);
    setSource(cr, style.labelColor);
    cr->move_to(0, kPillTop + kPillHeight + 4);
    layout->show_in_cairo_context(cr);
  });
  return true;
}

BottomBar::BottomBar(std::function<void(int index)> onSelect) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL) {
  set_homogeneous(true);
  // Index 0, 1 and 2 get the potato, tomato and basket icons; the same index goes to
  // bottomBarItemStyle and to onSelect.
  const PaintedIcon::Painter painters[kItemCount] = {paintPotatoIcon, paintTomatoIcon, paintBasketIcon};
  for (int i = 0; i < kItemCount; ++i) {
    _items[i] = std::make_unique<Item>(painters[i], *this, i);
    _buttons[i].set_relief(Gtk::RELIEF_NONE);
    _buttons[i].add(*_items[i]);
    // Each click handler captures its own copy of onSelect and reports its item's index.
    _buttons[i].signal_clicked().connect([onSelect, i] { runGuarded("Bottom bar", [&] { onSelect(i); }); });
    pack_start(_buttons[i], Gtk::PACK_EXPAND_WIDGET);
  }
  show_all();
}

void BottomBar::update(double animationValue, Color textMuted, Color primary, Color border) {
  _value = animationValue;
  _textMuted = textMuted;
  _primary = primary;
  _border = border;
  queue_draw();
}

void BottomBar::setLabels(const std::array<std::string, kItemCount>& labels) {
  for (int i = 0; i < kItemCount; ++i) {
    _items[i]->label = labels[i];
    _buttons[i].get_accessible()->set_name(labels[i]);
    _buttons[i].set_tooltip_text(labels[i]);
  }
  queue_draw();
}

bool BottomBar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The children are drawn first, so the hairline lies over them.
  Gtk::Box::on_draw(cr);
  // The hairline on top, over the page background.
  setSource(cr, _border);
  // A strip kBottomBarHairline pixels tall along the full width of the bar.
  cr->rectangle(0, 0, get_allocated_width(), kBottomBarHairline);
  cr->fill();
  return true;
}

}  // namespace kelvara
