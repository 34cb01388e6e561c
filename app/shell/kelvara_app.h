#pragma once

#include <gtkmm/widget.h>

#include <memory>

#include "app/base/event_stream.h"
#include "app/shell/main_shell.h"

namespace kelvara {

class ColorSchemePreference;
class MessageBar;
class Navigator;
class ProviderContainer;
class ScreenContext;
class ThemeApplier;

namespace engine {
class View;
}

// Marks one widget so that others can find it (the demo screenshot renders the shell).
struct WidgetKey {
  Gtk::Widget* widget = nullptr;
};

// The root view: the language and theme of the settings record, the navigator with the main
// shell (or the quick-add card for the "/quickAdd" route) as its base, the message bar, and
// the root screen context, mounted on rootNavigatorKey() and the notification service's
// message key while it lives.
class KelvaraApp {
 public:
  static inline WidgetKey shellKey;

  KelvaraApp(engine::View& view, ProviderContainer& container, MainShellOptions shellOptions = {},
             std::shared_ptr<ColorSchemePreference> desktop = {});
  ~KelvaraApp();
  KelvaraApp(const KelvaraApp&) = delete;
  KelvaraApp& operator=(const KelvaraApp&) = delete;

  ScreenContext& context() { return *_context; }
  Navigator& navigator() { return *_navigator; }
  MessageBar& messageBar() { return *_messageBar; }
  ThemeApplier& theme() { return *_theme; }
  // The shell, or null when the quick-add card is shown instead.
  MainShell* shell() { return _shell.get(); }
  Gtk::Widget* home() { return _home.get(); }

  // The GTK catalogue language for a settings language: "zh_CN" for "zh", else "en_US".
  static const char* gtkLanguageFor(const std::string& locale);

 private:
  void _applySettings();

  engine::View& _view;
  ProviderContainer& _container;
  std::shared_ptr<ColorSchemePreference> _desktop;
  std::unique_ptr<ThemeApplier> _theme;
  std::unique_ptr<Navigator> _navigator;
  std::unique_ptr<MessageBar> _messageBar;
  std::unique_ptr<ScreenContext> _context;
  std::unique_ptr<MainShell> _shell;
  std::unique_ptr<Gtk::Widget> _home;
  Subscription _settingsChanges;
  Subscription _themeChanges;
};

}  // namespace kelvara
