/*
 * Builds the palette from a token set and blends two palettes colour by colour. success reuses the
 * green token, and the two soft colours are green and amber at one shared alpha.
 */
#include "app/core/app_palette.h"

namespace kelvara {
namespace {

// Shared by successSoft and amberSoft so that both tints stay alike.
constexpr int kSoftAlpha = 38;

}  // namespace

AppPalette AppPalette::fromTokens(const ThemeTokens& tokens) {
  return AppPalette{
      .amber = tokens.amber,
      .green = tokens.green,
      .border = tokens.border,
      .textMuted = tokens.textMuted,
      .danger = tokens.danger,
      .warning = tokens.warning,
      .success = tokens.green,
      .successSoft = tokens.green.withAlpha(kSoftAlpha),
      .amberSoft = tokens.amber.withAlpha(kSoftAlpha),
  };
}

AppPalette AppPalette::lerp(const AppPalette* other, double t) const {
  // A null target returns this palette unchanged; lerpTheme passes null when the target theme has
  // no palette.
  if (!other) return *this;
  return AppPalette{
      .amber = Color::lerp(amber, other->amber, t),
      .green = Color::lerp(green, other->green, t),
      .border = Color::lerp(border, other->border, t),
      .textMuted = Color::lerp(textMuted, other->textMuted, t),
      .danger = Color::lerp(danger, other->danger, t),
      .warning = Color::lerp(warning, other->warning, t),
      .success = Color::lerp(success, other->success, t),
      .successSoft = Color::lerp(successSoft, other->successSoft, t),
      .amberSoft = Color::lerp(amberSoft, other->amberSoft, t),
  };
}

}  // namespace kelvara
