/*
 * Keeps the program's theme on screen and fades between light and dark. The constructor picks the
 * target brightness from the mode and the desktop's preference, and install adds a CSS provider to
 * a screen and loads that target. After that, setMode, or a desktop change in system mode, calls
 * _retarget. That starts a ThemeTransition from the theme shown now and a frame timer, and each
 * frame _onFrame shows the interpolated theme until the transition finishes. After construction
 * _show is the one place that sets _shown, reloads the provider and notifies listeners.
 */
#include "app/core/theme_applier.h"

#include <gtkmm/settings.h>
#include <gtkmm/stylecontext.h>

#include "app/base/log.h"
#include "app/core/theme_css.h"

namespace kelvara {

// _shown starts equal to _target, so nothing fades at start.
ThemeApplier::ThemeApplier(const Clock& clock, Scheduler& scheduler, ColorSchemePreference& desktop,
                           ThemeMode mode)
    : _clock(clock),
      _scheduler(scheduler),
      _desktop(desktop),
      _mode(mode),
      _target(buildAppTheme(brightnessFor(mode, desktop.prefersDark()))),
      _shown(_target) {
  // Desktop changes matter only in system mode.
  _desktopChanges = _desktop.changes().listen([this] {
    if (_mode == ThemeMode::system) _retarget();
  });
}

ThemeApplier::~ThemeApplier() {
  if (_screen && _provider) Gtk::StyleContext::remove_provider_for_screen(_screen, _provider);
}

void ThemeApplier::install(Glib::RefPtr<Gdk::Screen> screen) {
  // A second install does nothing.
  if (_provider) return;
  // A null screen falls back to the default screen; if there is none at all, install throws.
  _screen = screen ? screen : Gdk::Screen::get_default();
  if (!_screen) throw std::runtime_error("ThemeApplier: no screen to style");
  _provider = Gtk::CssProvider::create();
  _provider->signal_parsing_error().connect(
      [](const Glib::RefPtr<const Gtk::CssSection>& section, const Glib::Error& error) {
        // GTK counts lines from zero.
        debugLog("Theme CSS error at line " + std::to_string(section->get_start_line() + 1) + ": " +
                 std::string(error.what()));
      });
  Gtk::StyleContext::add_provider_for_screen(_screen, _provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // Sets GTK's dark preference and loads the target at once: install itself never fades.
  _followInGtk(_target.brightness);
  _show(_target);
}

void ThemeApplier::_followInGtk(Brightness brightness) {
  // GTK's own drawing (scroll bars, check marks) follows through the theme's dark variant.
  if (auto settings = Gtk::Settings::get_for_screen(_screen)) {
    settings->property_gtk_application_prefer_dark_theme() = brightness == Brightness::dark;
  }
}

void ThemeApplier::setMode(ThemeMode mode) {
  // Setting the same mode again does nothing.
  if (mode == _mode) return;
  _mode = mode;
  _retarget();
}

void ThemeApplier::_retarget() {
  const Brightness brightness = brightnessFor(_mode, _desktop.prefersDark());
  // A mode change that keeps the brightness, such as system to dark on a dark desktop, starts no
  // fade.
  if (brightness == _target.brightness) return;
  _target = buildAppTheme(brightness);
  // Before install there is no provider to fade, so the target is shown at once.
  if (!_provider) {
    _show(_target);
    return;
  }
  _followInGtk(brightness);
  // A fade under way continues from what is on screen now.
  _transition.emplace(_shown, _target, _clock.now());
  // A frame timer that is already running is reused.
  if (!_frames.active()) _frames = _scheduler.every(kFrameInterval, [this] { _onFrame(); });
}

void ThemeApplier::_onFrame() {
  if (!_transition) {
    _frames.cancel();
    return;
  }
  const Instant now = _clock.now();
  // Finished is read at the same instant the theme is taken, so the last frame shows the end
  // state.
  const bool finished = _transition->finishedAt(now);
  AppTheme next = _transition->themeAt(now);
  if (finished) {
    _transition.reset();
    _frames.cancel();
  }
  _show(std::move(next));
}

void ThemeApplier::_show(AppTheme theme) {
  _shown = std::move(theme);
  if (_provider) {
    try {
      _provider->load_from_data(buildThemeCss(_shown));
    } catch (const Glib::Error& error) {
      debugLog("Theme CSS not loaded: " + std::string(error.what()));
    }
  }
  // Listeners hear every change to what is shown, including changes made before install.
  _changes.emit();
}

}  // namespace kelvara
