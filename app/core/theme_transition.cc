/*
 * Computes what to show during an animated theme switch: elapsed time becomes a progress from 0 to
 * 1, which blends the two themes.
 */
#include "app/core/theme_transition.h"

#include <algorithm>

namespace kelvara {

ThemeTransition::ThemeTransition(AppTheme from, AppTheme to, Instant start, Micros duration)
    : _from(std::move(from)), _to(std::move(to)), _start(start), _duration(duration) {}

double ThemeTransition::progressAt(Instant now) const {
  // A zero or negative duration counts as finished at once, which also keeps the division below
  // from dividing by zero.
  if (_duration <= Micros(0)) return 1.0;
  const double elapsed = static_cast<double>((now - _start).count());
  return std::clamp(elapsed / static_cast<double>(_duration.count()), 0.0, 1.0);
}

AppTheme ThemeTransition::themeAt(Instant now) const {
  const double t = progressAt(now);
  if (t >= 1.0) return _to;
  return lerpTheme(_from, _to, t);
}

}  // namespace kelvara
