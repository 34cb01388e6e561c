/*
 * Interpolates colours channel by channel and writes them as GTK CSS text that does not depend on
 * the locale.
 */
#include "app/core/color.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kelvara {
namespace {

int lerpChannel(int from, int to, double t) {
  // Rounds half away from zero, then clamps because t is not bounded: 0 to 255 at t 0.5 gives
  // 127.5, so 128; at t 2 it gives 510, clamped to 255.
  const double value = from + (to - from) * t;
  return std::clamp(static_cast<int>(std::lround(value)), 0, 255);
}

}  // namespace

Color Color::lerp(Color from, Color to, double t) {
  return fromArgb(lerpChannel(from.alpha(), to.alpha(), t), lerpChannel(from.red(), to.red(), t),
                  lerpChannel(from.green(), to.green(), t), lerpChannel(from.blue(), to.blue(), t));
}

std::string Color::toCss() const {
  // to_chars ignores LC_NUMERIC, so a German locale cannot turn 0.5 into "0,5".
  char alphaText[16];
  const auto result =
      std::to_chars(alphaText, alphaText + sizeof alphaText, std::round(alpha() / 255.0 * 10000) / 10000,
                    std::chars_format::fixed);
  return "rgba(" + std::to_string(red()) + "," + std::to_string(green()) + "," +
         std::to_string(blue()) + "," + std::string(alphaText, result.ptr) + ")";
}

}  // namespace kelvara
