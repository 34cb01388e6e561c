#include "app/shell/kelvara_app.h"

#include <glib.h>

#include "app/base/log.h"
#include "app/core/desktop_color_scheme.h"
#include "app/core/navigation/root_navigator_key.h"
#include "app/core/notifications/notification_service.h"
#include "app/data/repositories/locale_providers.h"
#include "app/data/repositories/settings_providers.h"
#include "app/base/time_providers.h"
#include "app/core/theme_applier.h"
#include "app/core/ui/message_bar.h"
#include "app/core/ui/navigator.h"
#include "app/core/ui/screen_context.h"
#include "app/features/tasks/quick_add_screen.h"
#include "app/l10n/device_language.h"
#include "engine/view.h"

namespace kelvara {

const char* KelvaraApp::gtkLanguageFor(const std::string& locale) { return locale == "zh" ? "zh_CN" : "en_US"; }

KelvaraApp::KelvaraApp(engine::View& view, ProviderContainer& container, MainShellOptions shellOptions,
                       std::shared_ptr<ColorSchemePreference> desktop)
    : _view(view), _container(container), _desktop(desktop ? std::move(desktop) : std::make_shared<DesktopColorScheme>()) {
  // The device's own locale, before LANGUAGE starts to follow the program's language.
  keepStartupLocaleName();
  _theme = std::make_unique<ThemeApplier>(*_container.read(clockProvider), *_container.read(schedulerProvider),
                                          *_desktop);
  _navigator = std::make_unique<Navigator>();
  _messageBar = std::make_unique<MessageBar>(*_container.read(schedulerProvider));
  _context = std::make_unique<ScreenContext>(_container, _view, *_navigator, *_messageBar);
  _applySettings();
  _theme->install();

  if (_view.initialRoute() == "/quickAdd") {
    _home = std::make_unique<QuickAddScreen>(*_context);
    _navigator->setBase(*_home);
  } else {
    _shell = std::make_unique<MainShell>(*_context, *_theme, std::move(shellOptions));
    shellKey.widget = _shell.get();
    _navigator->setBase(*_shell);
  }
  _view.setRoot(GTK_WIDGET(_navigator->widget().gobj()));
  gtk_overlay_add_overlay(_view.overlay(), GTK_WIDGET(_messageBar->widget().gobj()));
  _navigator->widget().show();

  rootNavigatorKey().mount(*_context);
  NotificationService::instance().messengerKey().mount(*_messageBar);

  _settingsChanges = _container.listen(settingsProvider, [this](const auto&) { _applySettings(); });
  _themeChanges = _theme->changes().listen([this] { _messageBar->setTagColor(_theme->theme().scheme.primary); });
}

KelvaraApp::~KelvaraApp() {
  // Open pages go first: they were made from the context, and the navigator shows the shell
  // under the last one as it goes.
  while (_navigator->pop()) {
  }
  NotificationService::instance().messengerKey().unmount(*_messageBar);
  rootNavigatorKey().unmount(*_context);
  if (shellKey.widget == _shell.get()) shellKey.widget = nullptr;
  _settingsChanges.reset();
  _themeChanges.reset();
  _shell.reset();
  _home.reset();
  if (GtkWidget* bar = GTK_WIDGET(_messageBar->widget().gobj()); gtk_widget_get_parent(bar)) {
    gtk_container_remove(GTK_CONTAINER(gtk_widget_get_parent(bar)), bar);
  }
  if (_view.root() == GTK_WIDGET(_navigator->widget().gobj())) _view.setRoot(nullptr);
}

void KelvaraApp::_applySettings() {
  std::optional<AppSettings> record;
  try {
    record = _container.read(settingsProvider).current();
  } catch (...) {
    // A record that failed to load: the device's language and the system's theme.
  }
  // The language the screens speak, also while the record loads and for an empty or unknown
  // stored code (both speak the device's language).
  g_setenv("LANGUAGE", gtkLanguageFor(_container.read(stringsProvider)->localeName()), TRUE);
  _theme->setMode(record ? record->themeMode : ThemeMode::system);
  _messageBar->setTagColor(_theme->theme().scheme.primary);
}

}  // namespace kelvara
