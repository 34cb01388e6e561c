#pragma once

#include "app/base/time.h"
#include "app/core/app_palette.h"
#include "app/core/app_theme.h"

namespace kelvara {

// One animated change of theme: every colour moves linearly from `from` to `to` over
// `duration` starting at `start`. Pure: the caller asks what to show at a given instant.
class ThemeTransition {
 public:
  static constexpr Micros kDuration = std::chrono::milliseconds(200);

  ThemeTransition(AppTheme from, AppTheme to, Instant start, Micros duration = kDuration);

  // 0 at the start (and before it, should the clock step back), 1 from the end on.
  double progressAt(Instant now) const;
  bool finishedAt(Instant now) const { return progressAt(now) >= 1.0; }
  // The theme to show at `now`; exactly `to` once finished.
  AppTheme themeAt(Instant now) const;
  AppPalette paletteAt(Instant now) const { return paletteOf(themeAt(now)); }
  const AppTheme& target() const { return _to; }

 private:
  AppTheme _from;
  AppTheme _to;
  Instant _start;
  Micros _duration;
};

}  // namespace kelvara
