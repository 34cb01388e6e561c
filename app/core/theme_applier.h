#pragma once

#include <gdkmm/screen.h>
#include <gtkmm/cssprovider.h>

#include <optional>

#include "app/base/event_stream.h"
#include "app/base/scheduler.h"
#include "app/base/time.h"
#include "app/core/app_theme.h"
#include "app/core/color_scheme_preference.h"
#include "app/core/theme_mode.h"
#include "app/core/theme_transition.h"

namespace kelvara {

// Shows the program's theme: one style sheet generated from the current theme, on a screen
// above the GTK theme. A change of mode, or of the desktop's preference in system mode, fades
// every colour to the other theme over 200 ms, reloading the style sheet at each frame.
// Main thread only.
class ThemeApplier {
 public:
  static constexpr Micros kFrameInterval = std::chrono::milliseconds(20);

  ThemeApplier(const Clock& clock, Scheduler& scheduler, ColorSchemePreference& desktop,
               ThemeMode mode = ThemeMode::system);
  ~ThemeApplier();
  ThemeApplier(const ThemeApplier&) = delete;
  ThemeApplier& operator=(const ThemeApplier&) = delete;

  // Adds the style sheet to `screen` (the default screen when none is given). Before this,
  // changes take effect at once; afterwards they fade.
  void install(Glib::RefPtr<Gdk::Screen> screen = {});

  void setMode(ThemeMode mode);
  ThemeMode mode() const { return _mode; }
  // The brightness being shown or faded to.
  Brightness brightness() const { return _target.brightness; }
  // What is shown now: during a fade the interpolated theme.
  const AppTheme& theme() const { return _shown; }
  AppPalette palette() const { return paletteOf(_shown); }
  bool fading() const { return _transition.has_value(); }

  // Fires after what is shown changed (every frame of a fade included).
  EventStream<>& changes() { return _changes; }
  Glib::RefPtr<Gtk::CssProvider> cssProvider() const { return _provider; }

 private:
  void _retarget();
  void _onFrame();
  void _show(AppTheme theme);
  void _followInGtk(Brightness brightness);

  const Clock& _clock;
  Scheduler& _scheduler;
  ColorSchemePreference& _desktop;
  ThemeMode _mode;
  AppTheme _target;
  AppTheme _shown;
  std::optional<ThemeTransition> _transition;
  TimerHandle _frames;
  Glib::RefPtr<Gdk::Screen> _screen;
  Glib::RefPtr<Gtk::CssProvider> _provider;
  EventStream<> _changes;
  Subscription _desktopChanges;
};

}  // namespace kelvara
