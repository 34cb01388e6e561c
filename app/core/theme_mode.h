#pragma once

#include "app/core/app_theme.h"

namespace kelvara {

// The user's theme choice: follow the desktop, or always light or dark.
enum class ThemeMode { system, light, dark };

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
