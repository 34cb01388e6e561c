/*
 * Pins the light and dark palettes and themes to their colour values, then checks the
 * interpolation used when fading between them: palette and colour lerp, the mapping of theme mode
 * to brightness, and a 200 ms linear ThemeTransition.
 */
#include <gtest/gtest.h>

#include "app/core/app_palette.h"
#include "app/core/app_theme.h"
#include "app/core/theme_mode.h"
#include "app/core/theme_transition.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;

TEST(AppPalette, NineColoursFromTheTokens) {
  const AppPalette light = AppPalette::light();
  // Colours are ARGB words, with alpha in the top byte.
  EXPECT_EQ(light.amber, Color(0xFFD6A24A));
  EXPECT_EQ(light.border, Color(0xFFE7DED2));
  EXPECT_EQ(light.textMuted, Color(0xFF8A7E70));
  EXPECT_EQ(light.warning, Color(0xFFE08A2B));
  EXPECT_EQ(light.success, light.green);
  EXPECT_EQ(light.successSoft, Color(0x265C9A4E)) << "green with alpha 38";
  EXPECT_EQ(light.amberSoft, Color(0x26D6A24A));
  const AppPalette dark = AppPalette::dark();
  EXPECT_EQ(dark.danger, Color(0xFFFF6A5C));
  EXPECT_EQ(dark.success, Color(0xFF7FB86F));
}

TEST(AppPalette, LerpMovesEveryColourAndKeepsItselfWithoutAnotherPalette) {
  const AppPalette light = AppPalette::light();
  const AppPalette dark = AppPalette::dark();
  EXPECT_EQ(light.lerp(&dark, 0), light);
  EXPECT_EQ(light.lerp(&dark, 1), dark);
  // A null other palette leaves the palette unchanged.
  EXPECT_EQ(light.lerp(nullptr, 0.5), light);
  const AppPalette mid = light.lerp(&dark, 0.5);
  // 0xFAF6F0's neighbours aside, take one channel of each kind: amber d6→e0, a2→b2, 4a→5e.
  EXPECT_EQ(mid.amber, Color::fromArgb(255, 0xDB, 0xAA, 0x54));
  EXPECT_EQ(mid.successSoft.alpha(), 38);
  EXPECT_NE(mid.border, light.border);
  EXPECT_NE(mid.border, dark.border);
}

TEST(AppTheme, PaletteFallsBackToTheLightOneEvenInDark) {
  AppTheme dark = buildAppTheme(Brightness::dark);
  EXPECT_EQ(paletteOf(dark), AppPalette::dark());
  // The palette is optional; once cleared, paletteOf falls back to the light palette whatever the
  // brightness.
  dark.palette.reset();
  EXPECT_EQ(paletteOf(dark), AppPalette::light());
}

TEST(AppTheme, LightAndDarkDifferWhereTheLookSaysSo) {
  const AppTheme light = buildAppTheme(Brightness::light);
  const AppTheme dark = buildAppTheme(Brightness::dark);
  EXPECT_EQ(dark.scheme.onSecondary, Color(0xFF000000));
  EXPECT_EQ(light.scheme.onSecondary, Color(0xFFFFFFFF));
  // Dark cards lie flat with a fully transparent shadow, while light cards sit at elevation 1.
  EXPECT_EQ(dark.cardElevation, 0);
  EXPECT_EQ(dark.cardShadow.alpha(), 0);
  EXPECT_EQ(light.cardElevation, 1);
  EXPECT_EQ(light.cardShadow, Color(0x122A211B)) << "text with alpha 18";
  EXPECT_EQ(dark.inputFill, Color(0xFF262019)) << "surface";
  EXPECT_EQ(light.inputFill, Color(0xFFFAF6F0)) << "background";
  EXPECT_EQ(light.scheme.primaryContainer, Color(0x20E5483B)) << "soft alpha 32";
  EXPECT_EQ(dark.scheme.primaryContainer, Color(0x3CFF6A5C)) << "soft alpha 60";
  EXPECT_EQ(dark.scheme.primary, dark.scheme.error);
  EXPECT_EQ(light.scheme.outlineVariant, Color(0x8CE7DED2));
  EXPECT_EQ(dark.scheme.surfaceContainerHighest, Color(0xFF332B22));
}

TEST(AppTheme, FifteenTextStylesOnTheTypeScale) {
  const AppTheme light = buildAppTheme(Brightness::light);
  const auto& text = light.text;
  const TextStyle& headlineSmall = text[TextStyleRole::headlineSmall];
  const TextStyle& titleLarge = text[TextStyleRole::titleLarge];
  EXPECT_EQ(headlineSmall.size, titleLarge.size);
  EXPECT_EQ(headlineSmall.weight, 600);
  EXPECT_EQ(titleLarge.weight, 700);
  // TextStyle fields are size, weight, line height and colour.
  EXPECT_EQ(text[TextStyleRole::displayLarge], (TextStyle{48, 700, 1.1, kLightTokens.text}));
  EXPECT_EQ(text[TextStyleRole::bodyMedium], (TextStyle{14, 400, 1.45, kLightTokens.text}));
  EXPECT_EQ(text[TextStyleRole::bodySmall].color, kLightTokens.textMuted);
  EXPECT_EQ(text[TextStyleRole::labelSmall], (TextStyle{11, 600, 1.2, kLightTokens.textMuted}));
  EXPECT_EQ(text[TextStyleRole::labelMedium].color, kLightTokens.text);
}

TEST(ThemeMode, SystemFollowsTheDesktopAndTheOthersDoNot) {
  EXPECT_EQ(brightnessFor(ThemeMode::system, true), Brightness::dark);
  EXPECT_EQ(brightnessFor(ThemeMode::system, false), Brightness::light);
  EXPECT_EQ(brightnessFor(ThemeMode::light, true), Brightness::light);
  EXPECT_EQ(brightnessFor(ThemeMode::dark, false), Brightness::dark);
}

TEST(ThemeTransition, FadesLinearlyOverTwoHundredMilliseconds) {
  const AppTheme light = buildAppTheme(Brightness::light);
  const AppTheme dark = buildAppTheme(Brightness::dark);
  const Instant start(10s);
  const ThemeTransition fade(light, dark, start);
  // Progress is elapsed time over 200 ms, clamped to 0..1: 50 ms gives 0.25, a start 1 s ahead
  // gives 0, and 200 ms counts as finished.
  EXPECT_EQ(fade.progressAt(start), 0);
  EXPECT_EQ(fade.progressAt(start - 1s), 0) << "a clock that stepped back";
  EXPECT_DOUBLE_EQ(fade.progressAt(start + 50ms), 0.25);
  EXPECT_FALSE(fade.finishedAt(start + 199ms));
  EXPECT_TRUE(fade.finishedAt(start + 200ms));
  EXPECT_EQ(fade.themeAt(start + 1s), dark);

  const AppTheme mid = fade.themeAt(start + 100ms);
  const AppPalette lightPalette = AppPalette::light();
  const AppPalette darkPalette = AppPalette::dark();
  EXPECT_EQ(fade.paletteAt(start + 100ms), lightPalette.lerp(&darkPalette, 0.5));
  EXPECT_EQ(mid.scaffoldBackground, Color::lerp(kLightTokens.background, kDarkTokens.background, 0.5));
  EXPECT_EQ(mid.text[TextStyleRole::bodyMedium].color,
            Color::lerp(kLightTokens.text, kDarkTokens.text, 0.5));
  // Numeric fields mix too: elevation goes from 1 in light to 0 in dark, so it is 0.5 at the
  // midpoint.
  EXPECT_DOUBLE_EQ(mid.cardElevation, 0.5);
  EXPECT_EQ(fade.themeAt(start + 40ms).brightness, Brightness::light);
  // Brightness is not mixed: at 40 ms (progress 0.2) it is still light, and by 100 ms (0.5) it
  // reads dark.
  EXPECT_EQ(mid.brightness, Brightness::dark) << "brightness switches halfway";
}

TEST(Color, LerpRoundsPerChannelAndCssIsLocaleFree) {
  // Halfway between 0 and 255 is 127.5, expected to round up to 0x80 in every channel, alpha
  // included.
  EXPECT_EQ(Color::lerp(Color(0x00000000), Color(0xFFFFFFFF), 0.5), Color(0x80808080));
  EXPECT_EQ(Color::lerp(Color(0xFF102030), Color(0xFF102030), 0.3), Color(0xFF102030));
  EXPECT_EQ(Color(0xFFE5483B).toCss(), "rgba(229,72,59,1)");
  // Alpha 0x20 is 32/255 ≈ 0.12549, printed to four places; full and zero alpha print as 1 and 0.
  EXPECT_EQ(Color(0x20E5483B).toCss(), "rgba(229,72,59,0.1255)");
  EXPECT_EQ(Color(0x00000000).toCss(), "rgba(0,0,0,0)");
}

}  // namespace
}  // namespace kelvara
