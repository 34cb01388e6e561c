/*
 * Picks out of an AppTheme the six colours the chart painters read, so painting needs no theme.
 */
#pragma once

#include "app/core/app_theme.h"
#include "app/core/color.h"

namespace kelvara {

// The theme colours the warehouse's painted pieces use.
struct ChartColors {
  Color primary;
  Color onSurface;
  Color outlineVariant;
  Color hint;
  Color surfaceContainerHighest;
  Color pageBackground;

  // The braced values fill the fields by position, so their order must follow the fields' order
  // above.
  static ChartColors of(const AppTheme& theme) {
    return {theme.scheme.primary,       theme.scheme.onSurface,           theme.scheme.outlineVariant,
            theme.hintColor,            theme.scheme.surfaceContainerHighest, theme.scaffoldBackground};
  }
};

}  // namespace kelvara
