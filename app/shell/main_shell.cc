#include "app/shell/main_shell.h"

#include <algorithm>

#include "app/base/log.h"
#include "app/core/notifications/notification_service.h"
#include "app/core/initial_tab_provider.h"
#include "app/l10n/locale_providers.h"
#include "app/data/repositories/settings_providers.h"
#include "app/base/time_providers.h"
#include "app/features/timer/timer_providers.h"
#include "app/core/theme_applier.h"
#include "app/core/tray/linux_sni_tray.h"
#include "app/core/ui/screen_context.h"
#include "app/features/history/history_screen.h"
#include "app/features/tasks/task_list_screen.h"
#include "app/features/timer/timer_screen.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/bottom_bar.h"
#include "app/shell/page_view.h"
#include "app/shell/tab_controller.h"
#include "app/shell/window_actions.h"
#include "engine/plugin_interfaces.h"
#include "engine/view.h"

namespace kelvara {
namespace {

std::unique_ptr<Gtk::Widget> makeTabPage(ScreenContext& context, int index) {
  switch (index) {
    case 0:
      return std::make_unique<TaskListScreen>(context);
    case 1:
      return std::make_unique<TimerScreen>(context);
    default:
      return std::make_unique<HistoryScreen>(context);
  }
}

int initialTabOf(const DemoSwitches& demo) {
  return demo.seed && demo.initialTab ? std::clamp(*demo.initialTab, 0, 2) : 0;
}

bool periodUnderWay(ProviderContainer& container) {
  const TimerStatus status = container.read(timerProvider).status;
  return status == TimerStatus::running || status == TimerStatus::paused;
}

}  // namespace

MainShell::MainShell(ScreenContext& context, ThemeApplier& theme, MainShellOptions options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      _context(context),
      _container(context.container()),
      _theme(theme),
      _options(std::move(options)) {
  if (!_options.makePage) _options.makePage = makeTabPage;
  if (!_options.bringToFront) _options.bringToFront = _bringToFront;
  _tab = std::make_unique<TabController>(kTabCount, initialTabOf(_options.demo), *_container.read(clockProvider),
                                         *_container.read(schedulerProvider));
  _pages = std::make_unique<PageView>(*_tab, [this](int index) { return _options.makePage(_context, index); });
  _bottomBar = std::make_unique<BottomBar>([this](int index) { switchToTab(index); });
  pack_start(*_pages, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*_bottomBar, Gtk::PACK_SHRINK);
  _pages->sync();
  _relabel();
  _refreshBar();
  show_all();

  _tabChanges = _tab->changes().listen([this] {
    _pages->sync();
    _refreshBar();
  });
  _themeChanges = _theme.changes().listen([this] { _refreshBar(); });
  _stringsChanges = _container.listen(stringsProvider, [this](const auto&) { _relabel(); });
  _initState();
}

MainShell::~MainShell() {
  *_alive = false;
  _windowEvents.reset();
  _lifecycle.reset();
  _trayEvents.reset();
}

void MainShell::switchToTab(int index) { _tab->animateTo(index); }

void MainShell::_initState() {
  engine::View& view = _context.view();
  if (auto windows = view.registry().find<engine::WindowManager>()) {
    _windowEvents = windows->listen([this](engine::WindowEvent event) { _onWindowEvent(static_cast<int>(event)); });
    runGuarded("Close prevention", [&] { windows->setPreventClose(true); });
  }
  _lifecycle = view.onLifecycleStateChanged([](engine::AppLifecycleState) {});
  if (auto tray = view.registry().find<engine::TrayEvents>()) {
    _trayEvents = tray->listen([this](engine::TrayEvent) { _onTrayMouseDown(); });
  }
  _listenToLanguage();
  _listenToDeadlineMode();
  std::weak_ptr<bool> alive = _alive;
  view.afterNextFrame([this, alive] {
    if (alive.lock() && *alive.lock()) runGuarded("Shell start", [this] { _afterFirstFrame(); });
  });
}

void MainShell::_afterFirstFrame() { _initPendingTabBridge(); }

void MainShell::_initPendingTabBridge() {
  _applyPendingTab(_container.read(pendingInitialTabProvider));
  _pendingTabChanges = _container.listen(pendingInitialTabProvider,
                                         [this](const std::optional<int>& tab) { _applyPendingTab(tab); });
}

void MainShell::_applyPendingTab(const std::optional<int>& tab) {
  if (!tab || *tab < 0 || *tab >= kTabCount) return;  // ignored and left as it is
  switchToTab(*tab);
  std::weak_ptr<bool> alive = _alive;
  _context.view().afterNextFrame([this, alive] {
    auto mounted = alive.lock();
    if (!mounted || !*mounted) return;
    runGuarded("Tab request", [this] { _container.notifier(pendingInitialTabProvider).setState(std::nullopt); });
  });
}

void MainShell::_listenToLanguage() {
  _localeChanges = _container.listen(localeProvider, [this](const std::string* previous, const std::string& next) {
    if (!previous || *previous == next) return;
    NotificationService::instance().setLanguageCode(next);
    if (_options.demo.seed) return;
    auto strings = appStringsFor(next);
    const std::string title = windowTitleFor(*strings);
    auto windows = _context.view().registry().find<engine::WindowManager>();
    runGuarded("Window title", [&] {
      if (windows) windows->setTitle(title);
    });
    auto ignoreFailure = [](std::exception_ptr) {};
    try {
      auto tray = _container.read(linuxSniTrayProvider);
      detach(tray->setToolTip(title), "Tray tooltip", ignoreFailure);
      detach(tray->setMenu(trayMenuEntries(*strings, windows)), "Tray menu", ignoreFailure);
    } catch (...) {
      // the tray is optional
    }
  });
}

void MainShell::_listenToDeadlineMode() {
  auto apply = [](const std::string& mode) { NotificationService::instance().setDeadlineNotifyMode(mode); };
  try {
    apply(_container.read(deadlineNotifyModeProvider));
  } catch (...) {
    apply("system");  // the settings failed to load
  }
  _deadlineModeChanges = _container.listen(deadlineNotifyModeProvider, apply);
}

void MainShell::_onWindowEvent(int event) {
  switch (static_cast<engine::WindowEvent>(event)) {
    case engine::WindowEvent::close:
      runGuarded("Hiding the window", [this] {
        if (auto windows = _context.view().registry().find<engine::WindowManager>()) windows->hide();
      });
      break;
    case engine::WindowEvent::focus:
    case engine::WindowEvent::blur:
      break;
  }
}

void MainShell::_onTrayMouseDown() {
  detach(_options.bringToFront(), "Window raise");
  runGuarded("Tray", [this] {
    if (periodUnderWay(_container)) switchToTab(1);
  });
}

void MainShell::_refreshBar() {
  const AppPalette palette = _theme.palette();
  _bottomBar->update(_tab->animationValue(), palette.textMuted, _theme.theme().scheme.primary, palette.border);
}

void MainShell::_relabel() {
  auto strings = _container.read(stringsProvider);
  _bottomBar->setLabels({strings->tabPotato(), strings->tabTomato(), strings->tabWarehouse()});
}

}  // namespace kelvara
