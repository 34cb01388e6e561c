/*
 * Builds the light and dark themes from their token sets and blends two themes while the
 * brightness swaps. buildAppTheme chooses the tokens by brightness, then fills the colour scheme,
 * the type scale, the component values that differ between light and dark, and the palette.
 * lerpTheme mixes these field by field through the helpers here: colours and numbers move
 * linearly, while brightness and font weight jump at t = 0.5. paletteOf gives a palette even for a
 * theme built without one.
 */
#include "app/core/app_theme.h"

namespace kelvara {
namespace {

constexpr Color kWhite(0xFFFFFFFF);
constexpr Color kBlack(0xFF000000);

// The on-colours stay white except onSecondary, which turns black in dark over the amber
// secondary. surfaceContainerHighest is fixed per brightness and is not taken from the tokens.
AppColorScheme buildColorScheme(Brightness brightness, const ThemeTokens& t) {
  const bool dark = brightness == Brightness::dark;
  // One alpha serves every container role (primary, secondary and error), and it is higher in dark
  // than in light.
  const int softAlpha = dark ? 60 : 32;
  return AppColorScheme{
      .brightness = brightness,
      .primary = t.primary,
      .onPrimary = kWhite,
      .primaryContainer = t.primary.withAlpha(softAlpha),
      .onPrimaryContainer = t.primary,
      .secondary = t.amber,
      .onSecondary = dark ? kBlack : kWhite,
      .secondaryContainer = t.amber.withAlpha(softAlpha),
      .onSecondaryContainer = t.amber,
      .tertiary = t.green,
      .onTertiary = kWhite,
      .surface = t.surface,
      .onSurface = t.text,
      .surfaceContainerHighest = dark ? Color(0xFF332B22) : Color(0xFFF1E9DC),
      .onSurfaceVariant = t.textMuted,
      .outline = t.border,
      .outlineVariant = t.border.withAlpha(140),
      .error = t.danger,
      .onError = kWhite,
      .errorContainer = t.danger.withAlpha(softAlpha),
  };
}

// Size and line height move linearly, so a size of 14 going to 16 at t = 0.25 gives 14.5. Weight
// is an integer and jumps from a to b at t = 0.5.
TextStyle lerpStyle(const TextStyle& a, const TextStyle& b, double t) {
  return TextStyle{.size = a.size + (b.size - a.size) * t,
                   .weight = t < 0.5 ? a.weight : b.weight,
                   .height = a.height + (b.height - a.height) * t,
                   .color = Color::lerp(a.color, b.color, t)};
}

// Every role is blended, and brightness switches at t = 0.5 just as the theme's does.
AppColorScheme lerpScheme(const AppColorScheme& a, const AppColorScheme& b, double t) {
  auto mix = [t](Color x, Color y) { return Color::lerp(x, y, t); };
  return AppColorScheme{
      .brightness = t < 0.5 ? a.brightness : b.brightness,
      .primary = mix(a.primary, b.primary),
      .onPrimary = mix(a.onPrimary, b.onPrimary),
      .primaryContainer = mix(a.primaryContainer, b.primaryContainer),
      .onPrimaryContainer = mix(a.onPrimaryContainer, b.onPrimaryContainer),
      .secondary = mix(a.secondary, b.secondary),
      .onSecondary = mix(a.onSecondary, b.onSecondary),
      .secondaryContainer = mix(a.secondaryContainer, b.secondaryContainer),
      .onSecondaryContainer = mix(a.onSecondaryContainer, b.onSecondaryContainer),
      .tertiary = mix(a.tertiary, b.tertiary),
      .onTertiary = mix(a.onTertiary, b.onTertiary),
      .surface = mix(a.surface, b.surface),
      .onSurface = mix(a.onSurface, b.onSurface),
      .surfaceContainerHighest = mix(a.surfaceContainerHighest, b.surfaceContainerHighest),
      .onSurfaceVariant = mix(a.onSurfaceVariant, b.onSurfaceVariant),
      .outline = mix(a.outline, b.outline),
      .outlineVariant = mix(a.outlineVariant, b.outlineVariant),
      .error = mix(a.error, b.error),
      .onError = mix(a.onError, b.onError),
      .errorContainer = mix(a.errorContainer, b.errorContainer),
  };
}

}  // namespace

AppTextTheme buildTextTheme(Color textColor, Color mutedColor) {
  auto style = [](double size, int weight, double height, Color color) {
    return TextStyle{.size = size, .weight = weight, .height = height, .color = color};
  };
  // The entries must follow TextStyleRole's order, since operator[] indexes styles by the enum's
  // value. The inner braces build the std::array.
  return AppTextTheme{{
      style(48, 700, 1.1, textColor),   // display large
      style(38, 700, 1.12, textColor),  // display medium
      style(30, 700, 1.15, textColor),  // display small
      style(26, 700, 1.2, textColor),   // headline large
      style(22, 700, 1.22, textColor),  // headline medium
      style(19, 600, 1.25, textColor),  // headline small
      style(19, 700, 1.3, textColor),   // title large
      style(16, 600, 1.3, textColor),   // title medium
      style(14, 600, 1.3, textColor),   // title small
      style(16, 400, 1.45, textColor),  // body large
      style(14, 400, 1.45, textColor),  // body medium
      style(12, 400, 1.4, mutedColor),  // body small
      style(14, 600, 1.2, textColor),   // label large
      style(12, 600, 1.2, textColor),   // label medium
      style(11, 600, 1.2, mutedColor),  // label small
  }};
}

AppTheme buildAppTheme(Brightness brightness) {
  const bool dark = brightness == Brightness::dark;
  const ThemeTokens& tokens = dark ? kDarkTokens : kLightTokens;
  // The palette is built from the same tokens as the scheme, so theme and palette always match in
  // brightness.
  return AppTheme{
      .brightness = brightness,
      .scheme = buildColorScheme(brightness, tokens),
      .text = buildTextTheme(tokens.text, tokens.textMuted),
      .scaffoldBackground = tokens.background,
      .hintColor = tokens.textMuted,
      .dividerColor = tokens.border,
      .cardShadow = tokens.text.withAlpha(dark ? 0 : 18),
      .cardElevation = dark ? 0.0 : 1.0,
      .inputFill = dark ? tokens.surface : tokens.background,
      .palette = AppPalette::fromTokens(tokens),
  };
}

// A theme without a palette gets the light one, even when its brightness is dark.
AppPalette paletteOf(const AppTheme& theme) { return theme.palette ? *theme.palette : AppPalette::light(); }

AppTheme lerpTheme(const AppTheme& from, const AppTheme& to, double t) {
  // Starts from a default theme, so the palette stays empty when `from` has none, whatever `to`
  // carries.
  AppTheme out;
  out.brightness = t < 0.5 ? from.brightness : to.brightness;
  out.scheme = lerpScheme(from.scheme, to.scheme, t);
  // Style i of `from` blends with style i of `to`, so both arrays must hold the roles in the same
  // order.
  for (size_t i = 0; i < kTextStyleCount; ++i) {
    out.text.styles[i] = lerpStyle(from.text.styles[i], to.text.styles[i], t);
  }
  out.scaffoldBackground = Color::lerp(from.scaffoldBackground, to.scaffoldBackground, t);
  out.hintColor = Color::lerp(from.hintColor, to.hintColor, t);
  out.dividerColor = Color::lerp(from.dividerColor, to.dividerColor, t);
  out.cardShadow = Color::lerp(from.cardShadow, to.cardShadow, t);
  // Elevation blends linearly: going from 1 to 0, t = 0.25 gives 0.75.
  out.cardElevation = from.cardElevation + (to.cardElevation - from.cardElevation) * t;
  out.inputFill = Color::lerp(from.inputFill, to.inputFill, t);
  // The palette of `from` interpolates towards that of `to`, or stays when `to` has none.
  if (from.palette) out.palette = from.palette->lerp(to.palette ? &*to.palette : nullptr, t);
  return out;
}

}  // namespace kelvara
