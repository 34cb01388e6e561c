#pragma once

#include <cstdint>
#include <string>

namespace kelvara {

// A 32-bit ARGB colour with straight (not premultiplied) alpha, as the theme tokens and the
// painted icons give them: Color(0xFFE5483B).
struct Color {
  uint32_t argb = 0;

  constexpr Color() = default;
  constexpr explicit Color(uint32_t value) : argb(value) {}
  static constexpr Color fromArgb(int a, int r, int g, int b) {
    return Color((static_cast<uint32_t>(a & 0xFF) << 24) | (static_cast<uint32_t>(r & 0xFF) << 16) |
                 (static_cast<uint32_t>(g & 0xFF) << 8) | static_cast<uint32_t>(b & 0xFF));
  }

  constexpr int alpha() const { return static_cast<int>((argb >> 24) & 0xFF); }
  constexpr int red() const { return static_cast<int>((argb >> 16) & 0xFF); }
  constexpr int green() const { return static_cast<int>((argb >> 8) & 0xFF); }
  constexpr int blue() const { return static_cast<int>(argb & 0xFF); }

  // The same red, green and blue with alpha `a` out of 255.
  constexpr Color withAlpha(int a) const { return fromArgb(a, red(), green(), blue()); }

  friend constexpr bool operator==(Color, Color) = default;

  // Per-channel linear interpolation, rounded to the nearest step; t is not clamped.
  static Color lerp(Color from, Color to, double t);

  // "rgba(229,72,59,0.1255)": a GTK CSS colour, written the same whatever the C locale.
  std::string toCss() const;
};

}  // namespace kelvara
