/*
 * Drives ThemeApplier with a fake clock and a fake desktop preference, reading the resolved
 * background of an unshown GTK window to see which style sheet is in effect. Mode changes after
 * install start a 200 ms fade redrawn every 20 ms, while changes before install apply at once. A
 * separate test checks that the generated CSS parses for both themes and for a mix.
 */
#include "app/core/theme_applier.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <memory>

#include "app/base/run_loop.h"
#include "app/core/theme_css.h"
#include "tests/support/fake_time.h"
#include "tests/support/gtk_test_init.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;
using testing::FakeTime;

// A desktop whose preference the test flips.
class TestDesktop final : public ColorSchemePreference {
 public:
  bool prefersDark() const override { return dark; }
  EventStream<>& changes() override { return _changes; }
  // The value is updated before emitting so listeners read the new preference; writing dark
  // directly changes it silently, as the pre-install test does.
  void set(bool value) {
    dark = value;
    _changes.emit();
  }
  bool dark = false;

 private:
  EventStream<> _changes;
};

// Reads the style context's resolved background-color; the GdkRGBA it allocates is freed here, and
// each 0–1 channel is rounded to 0–255 for comparison with Color.
Color backgroundOf(Gtk::Widget& widget) {
  GdkRGBA* rgba = nullptr;
  GtkStyleContext* context = gtk_widget_get_style_context(widget.gobj());
  gtk_style_context_get(context, gtk_style_context_get_state(context), "background-color", &rgba, nullptr);
  const Color color = Color::fromArgb(static_cast<int>(std::lround(rgba->alpha * 255)),
                                      static_cast<int>(std::lround(rgba->red * 255)),
                                      static_cast<int>(std::lround(rgba->green * 255)),
                                      static_cast<int>(std::lround(rgba->blue * 255)));
  gdk_rgba_free(rgba);
  return color;
}

class ThemeApplierTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kelvara::testing::initGtkForTests()); }

  // The one FakeTime fills both leading ThemeApplier arguments; advancing it runs the fade, and
  // pendingTimers counts what is still scheduled.
  FakeTime time{Instant(1000s)};
  TestDesktop desktop;
  Gtk::Window window;
};

TEST(ThemeCssGtk, LoadsWithoutErrorsInLightDarkAndMidFade) {
  ASSERT_TRUE(kelvara::testing::initGtkForTests());
  const AppTheme light = buildAppTheme(Brightness::light);
  const AppTheme dark = buildAppTheme(Brightness::dark);
  // The 0.37 mix checks that interpolated, fractional values still give valid CSS.
  for (const AppTheme& theme : {light, dark, lerpTheme(light, dark, 0.37)}) {
    auto provider = Gtk::CssProvider::create();
    int errors = 0;
    provider->signal_parsing_error().connect(
        [&](const Glib::RefPtr<const Gtk::CssSection>& section, const Glib::Error& error) {
          ++errors;
          // GTK numbers CSS lines from zero, hence the + 1.
          ADD_FAILURE() << "line " << section->get_start_line() + 1 << ": " << error.what();
        });
    provider->load_from_data(buildThemeCss(theme));
    EXPECT_EQ(errors, 0);
  }
}

TEST_F(ThemeApplierTest, InstallsItsStyleSheetOnTheScreenAndNamesTheColours) {
  ThemeApplier applier(time, time, desktop, ThemeMode::light);
  applier.install();
  // The window is never shown, yet its background already follows the installed sheet.
  EXPECT_EQ(backgroundOf(window), kLightTokens.background);
  Gdk::RGBA primary;
  ASSERT_TRUE(window.get_style_context()->lookup_color("kv_primary", primary));
  EXPECT_NEAR(primary.get_red(), 0xE5 / 255.0, 1e-6);
  EXPECT_FALSE(Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme().get_value());
}

TEST_F(ThemeApplierTest, SwitchingModeFadesThroughTheMidpointToTheOtherTheme) {
  ThemeApplier applier(time, time, desktop, ThemeMode::light);
  applier.install();
  int changes = 0;
  auto counting = applier.changes().listen([&] { ++changes; });

  // Brightness and the GTK prefer-dark setting switch at once; only the colours fade.
  applier.setMode(ThemeMode::dark);
  EXPECT_EQ(applier.brightness(), Brightness::dark);
  EXPECT_TRUE(applier.fading());
  EXPECT_TRUE(Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme().get_value());

  time.advance(100ms);
  const AppPalette light = AppPalette::light();
  const AppPalette dark = AppPalette::dark();
  EXPECT_EQ(applier.palette(), light.lerp(&dark, 0.5));
  EXPECT_EQ(backgroundOf(window), Color::lerp(kLightTokens.background, kDarkTokens.background, 0.5));

  time.advance(100ms);
  EXPECT_FALSE(applier.fading());
  EXPECT_EQ(applier.theme(), buildAppTheme(Brightness::dark));
  EXPECT_EQ(backgroundOf(window), kDarkTokens.background);
  // 200 ms at one frame every 20 ms gives 10 change notifications.
  EXPECT_EQ(changes, 10) << "one reload per 20 ms frame";
  EXPECT_EQ(time.pendingTimers(), 0u) << "the frame timer stops with the fade";

  applier.setMode(ThemeMode::dark);
  // After the current mode is set again, system mode reads the desktop's light preference.
  applier.setMode(ThemeMode::system);  // the desktop prefers light
  EXPECT_EQ(applier.brightness(), Brightness::light);
}

TEST_F(ThemeApplierTest, SystemModeFollowsTheDesktopWhileOtherModesIgnoreIt) {
  ThemeApplier applier(time, time, desktop, ThemeMode::system);
  applier.install();
  desktop.set(true);
  EXPECT_EQ(applier.brightness(), Brightness::dark);
  time.advance(200ms);
  EXPECT_EQ(backgroundOf(window), kDarkTokens.background);

  applier.setMode(ThemeMode::dark);
  // Outside system mode a desktop change neither alters brightness nor starts a fade.
  desktop.set(false);
  EXPECT_EQ(applier.brightness(), Brightness::dark);
  EXPECT_FALSE(applier.fading());
}

TEST_F(ThemeApplierTest, ARetargetMidFadeTurnsBackFromWhatIsShown) {
  ThemeApplier applier(time, time, desktop, ThemeMode::light);
  applier.install();
  applier.setMode(ThemeMode::dark);
  time.advance(100ms);
  const AppPalette halfway = applier.palette();
  // The new fade starts from the halfway palette actually shown, not from dark, and takes 200 ms
  // again, so 100 ms later it sits halfway between that palette and light.
  applier.setMode(ThemeMode::light);
  time.advance(100ms);
  const AppPalette light = AppPalette::light();
  EXPECT_EQ(applier.palette(), halfway.lerp(&light, 0.5));
  time.advance(100ms);
  EXPECT_EQ(applier.palette(), light);
  EXPECT_EQ(backgroundOf(window), kLightTokens.background);
}

TEST_F(ThemeApplierTest, BeforeInstallChangesTakeEffectAtOnce) {
  desktop.dark = true;
  // Without a mode argument the applier follows the preset dark desktop.
  ThemeApplier applier(time, time, desktop);
  EXPECT_EQ(applier.brightness(), Brightness::dark);
  applier.setMode(ThemeMode::light);
  EXPECT_FALSE(applier.fading());
  EXPECT_EQ(applier.palette(), AppPalette::light());
  EXPECT_EQ(time.pendingTimers(), 0u);
}

TEST_F(ThemeApplierTest, RemovesItsStyleSheetWhenDestroyed) {
  {
    ThemeApplier applier(time, time, desktop, ThemeMode::dark);
    applier.install();
    EXPECT_EQ(backgroundOf(window), kDarkTokens.background);
  }
  // Leaving the scope destroys the applier, which must take its sheet off again.
  EXPECT_NE(backgroundOf(window), kDarkTokens.background);
}

}  // namespace
}  // namespace kelvara
