#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "app/core/app_palette.h"
#include "app/core/color.h"
#include "app/core/theme_tokens.h"

namespace kelvara {

enum class Brightness { light, dark };

// The colour roles of the scheme. Only the roles the theme sets from its tokens exist here;
// GTK has no seeded scheme to supply the others.
struct AppColorScheme {
  Brightness brightness = Brightness::light;
  Color primary, onPrimary, primaryContainer, onPrimaryContainer;
  Color secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  Color tertiary, onTertiary;
  Color surface, onSurface, surfaceContainerHighest, onSurfaceVariant;
  Color outline, outlineVariant;
  Color error, onError, errorContainer;

  friend bool operator==(const AppColorScheme&, const AppColorScheme&) = default;
};

// The fifteen text styles of the type scale, in this order.
enum class TextStyleRole {
  displayLarge, displayMedium, displaySmall,
  headlineLarge, headlineMedium, headlineSmall,
  titleLarge, titleMedium, titleSmall,
  bodyLarge, bodyMedium, bodySmall,
  labelLarge, labelMedium, labelSmall,
};
inline constexpr size_t kTextStyleCount = 15;

// The font every style asks for first, then the Chinese fallbacks in order.
inline constexpr std::string_view kFontFamily = "Inter";
inline constexpr std::array<std::string_view, 4> kFallbackFontFamilies = {
    "PingFang SC", "Microsoft YaHei", "Noto Sans CJK SC", "Source Han Sans SC"};

// One text style: size in logical pixels, weight 100–900, line height as a multiple of size.
struct TextStyle {
  double size = 14;
  int weight = 400;
  double height = 1.0;
  Color color;

  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct AppTextTheme {
  std::array<TextStyle, kTextStyleCount> styles{};

  const TextStyle& operator[](TextStyleRole role) const { return styles[static_cast<size_t>(role)]; }
  friend bool operator==(const AppTextTheme&, const AppTextTheme&) = default;
};

// The fifteen styles in `textColor`, body small and label small in `mutedColor`.
AppTextTheme buildTextTheme(Color textColor, Color mutedColor);

// A complete theme: colour scheme, text styles, the values of the component styles that vary
// with brightness, and the palette. The CSS of the program is generated from it.
struct AppTheme {
  Brightness brightness = Brightness::light;
  AppColorScheme scheme;
  AppTextTheme text;
  Color scaffoldBackground;  // pages, app bar, unselected segments
  Color hintColor;
  Color dividerColor;
  Color cardShadow;          // faint in light, none in dark
  double cardElevation = 0;  // 1 in light, 0 in dark
  Color inputFill;           // background in light, surface in dark
  // Absent only in a theme made elsewhere; read it through paletteOf().
  std::optional<AppPalette> palette;

  friend bool operator==(const AppTheme&, const AppTheme&) = default;
};

// The light or the dark theme, from the matching token set.
AppTheme buildAppTheme(Brightness brightness);

// The theme's palette, or the light palette when the theme carries none.
AppPalette paletteOf(const AppTheme& theme);

// Every colour and number interpolated at t (0 gives `from`, 1 gives `to`); the brightness
// switches at the halfway point.
AppTheme lerpTheme(const AppTheme& from, const AppTheme& to, double t);

}  // namespace kelvara
