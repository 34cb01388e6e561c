#pragma once

#include "app/core/color.h"
#include "app/core/theme_tokens.h"

namespace kelvara {

// The nine colours screens read beyond the standard colour roles. Each theme carries the one
// made from its token set; it interpolates along with the theme when light and dark swap.
struct AppPalette {
  Color amber;        // break phases on the timer tab
  Color green;
  Color border;       // bottom bar hairline, attribution composer box
  Color textMuted;    // unselected tab labels of the bottom bar
  Color danger;
  Color warning;      // deadline of an open todo due within 24 hours
  Color success;      // the "completed today" pill: icon and text
  Color successSoft;  // the same pill's background
  Color amberSoft;

  static AppPalette fromTokens(const ThemeTokens& tokens);
  static AppPalette light() { return fromTokens(kLightTokens); }
  static AppPalette dark() { return fromTokens(kDarkTokens); }

  // Each colour interpolated towards `other` at t; without another palette this one is kept.
  AppPalette lerp(const AppPalette* other, double t) const;

  friend bool operator==(const AppPalette&, const AppPalette&) = default;
};

}  // namespace kelvara
