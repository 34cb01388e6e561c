#pragma once

#include "app/core/app_theme.h"
#include "app/data/models/theme_mode.h"

namespace kelvara {

// The brightness a mode shows when the desktop prefers dark or not.
constexpr Brightness brightnessFor(ThemeMode mode, bool desktopPrefersDark) {
  switch (mode) {
    case ThemeMode::light: return Brightness::light;
    case ThemeMode::dark: return Brightness::dark;
    case ThemeMode::system: break;
  }
  return desktopPrefersDark ? Brightness::dark : Brightness::light;
}

}  // namespace kelvara
