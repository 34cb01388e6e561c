#pragma once

#include "app/core/color.h"

namespace kelvara {

// How one bottom-bar item looks at the tab controller's animation value `a`.
struct BottomBarItemStyle {
  double selection = 0;    // s = clamp(1 − |a − index|, 0, 1)
  Color labelColor;        // textMuted at s = 0 to primary at s = 1
  double iconOpacity = 0;  // 0.55 + 0.45 s
  int pillAlpha = 0;       // the pill behind the icon: primary at round(30 s) of 255

  bool operator==(const BottomBarItemStyle&) const = default;
};

BottomBarItemStyle bottomBarItemStyle(double animationValue, int index, Color textMuted, Color primary);

// The bar's fixed measures.
inline constexpr double kBottomBarHairline = 0.6;
inline constexpr double kBottomBarLabelPoints = 11;
inline constexpr int kBottomBarLabelWeight = 600;
inline constexpr double kBottomBarIconSize = 24;

}  // namespace kelvara
