/*
 * Derives one item's look from the distance between the tab animation value and the item's index.
 */
#include "app/shell/bottom_bar_style.h"

#include <algorithm>
#include <cmath>

namespace kelvara {

BottomBarItemStyle bottomBarItemStyle(double animationValue, int index, Color textMuted, Color primary) {
  BottomBarItemStyle style;
  // Example: at value 0.25, item 0 gets s 0.75 and item 2 gets 0; item 0's pill alpha is
  // round(22.5) = 23.
  style.selection = std::clamp(1 - std::abs(animationValue - index), 0.0, 1.0);
  const double s = style.selection;
  style.labelColor = Color::lerp(textMuted, primary, s);
  style.iconOpacity = 0.55 + 0.45 * s;
  style.pillAlpha = static_cast<int>(std::lround(30 * s));
  return style;
}

}  // namespace kelvara
