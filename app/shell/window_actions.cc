/*
 * Window and tray actions: the window title, quitting by destroying the window, the tray menu, and
 * the tray click that hides or brings back the window. startTrayItem wires both click kinds to
 * _trayActivate, then sets the menu, the icon and the tooltip in that order, and swallows any
 * failure so start-up goes on without a tray.
 */
#include "app/shell/window_actions.h"

#include "app/base/log.h"
#include "app/core/tray_icon_service.h"
#include "app/core/notifications/notification_service.h"
#include "app/core/initial_tab_provider.h"
#include "app/base/providers/provider_container.h"
#include "app/features/timer/timer_providers.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_zh.h"

namespace kelvara {

Task<void> _bringToFront() { return NotificationService::instance().windowActivator().bringToFront(); }

std::string windowTitleFor(const AppLocalizations& strings) { return strings.appTitle(); }

void quitByDestroyingTheWindow(engine::WindowManager& windows) { windows.destroy(); }

std::vector<SniMenuEntry> trayMenuEntries(const AppLocalizations& strings,
                                          std::shared_ptr<engine::WindowManager> windows) {
  const bool chinese = isChineseStrings(strings);
  // The menu keeps only a weak pointer, so it does not keep the window manager alive; Quit does
  // nothing once it is gone.
  std::weak_ptr<engine::WindowManager> weakWindows = windows;
  return {
      SniMenuEntry{chinese ? "显示" : "Show", true, [] { return _bringToFront(); }},
      SniMenuEntry{chinese ? "退出" : "Quit", true,
                   [weakWindows]() -> Task<void> {
                     if (auto windows = weakWindows.lock()) quitByDestroyingTheWindow(*windows);
                     co_return;
                   }},
  };
}

Task<void> _trayActivate(ProviderContainer& container, std::shared_ptr<engine::WindowManager> windows,
                         std::function<Task<void>()> bringToFront) {
  // A visible window is hidden and the click ends there; a hidden one is brought to the front.
  bool visible = false;
  try {
    if (windows && windows->isVisible()) {
      windows->hide();
      visible = true;
    }
  } catch (...) {
    visible = false;  // treated as hidden: shown again below
  }
  if (visible) co_return;
  try {
    co_await bringToFront();
  } catch (...) {
    debugLog("Window raise failed: " + describeCurrentException());
  }
  try {
    // While a timer session is running or paused, the pending initial tab is set to 1 after the
    // window is raised.
    const TimerStatus status = container.read(timerProvider).status;
    if (status == TimerStatus::running || status == TimerStatus::paused) {
      container.notifier(pendingInitialTabProvider).setState(1);
    }
  } catch (...) {
    debugLog("Tray activation: " + describeCurrentException());
  }
}

// The tray item with its menu and tooltip. Any failure skips the rest of it; start-up goes on.
Task<void> startTrayItem(ProviderContainer& container, std::shared_ptr<engine::WindowManager> windows,
                         std::shared_ptr<const AppLocalizations> strings) {
  try {
    auto tray = container.read(linuxSniTrayProvider);
    // The container is captured by reference and must outlive the tray; the window manager only
    // weakly.
    auto activate = [&container, weakWindows = std::weak_ptr<engine::WindowManager>(windows)] {
      detach(_trayActivate(container, weakWindows.lock()), "Tray activation");
    };
    tray->onActivate = activate;
    tray->onSecondaryActivate = activate;
    // Each await may throw; the catch below then skips what follows, so a failed menu also leaves
    // no icon or tooltip.
    co_await tray->init();
    std::vector<SniMenuEntry> menu = trayMenuEntries(*strings, windows);
    co_await tray->setMenu(std::move(menu));
    co_await container.read(trayIconServiceProvider)->init();
    std::string title = windowTitleFor(*strings);
    co_await tray->setToolTip(std::move(title));
  } catch (...) {
    debugLog("Tray init skipped: " + describeCurrentException());
  }
}

}  // namespace kelvara
