#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/core/color_scheme_preference.h"

namespace kelvara {

// The desktop's colour-scheme preference. The settings portal's "color-scheme" of
// "org.freedesktop.appearance" decides when it says dark or light, and its changes are
// followed; without a portal, or when it states no preference, GTK's settings as they were
// when this object was made decide (a dark GTK theme, GTK_THEME with ":dark", or
// gtk-application-prefer-dark-theme), and changes of the GTK theme name are followed.
// Make it before anything sets gtk-application-prefer-dark-theme for the program itself,
// and early at start-up, so that the portal's answer (asked in the background) is in before
// the window shows.
class DesktopColorScheme final : public ColorSchemePreference {
 public:
  DesktopColorScheme();
  ~DesktopColorScheme() override;
  DesktopColorScheme(const DesktopColorScheme&) = delete;
  DesktopColorScheme& operator=(const DesktopColorScheme&) = delete;

  bool prefersDark() const override;
  EventStream<>& changes() override;

  // True for GTK theme names that denote a dark look: "Adwaita-dark", "Yaru-dark",
  // "Adwaita:dark" (the GTK_THEME form).
  static bool themeNameLooksDark(std::string_view themeName);

  // What the bus and GTK callbacks share with this object; they find it gone once we are.
  struct State;

 private:
  std::shared_ptr<State> _state;
};

}  // namespace kelvara
