/*
 * Lays out the main window as a vertical box: a page view over a bottom bar, both driven by a
 * TabController whose changes re-sync the pages and recolour the bar. After building the widgets,
 * the constructor runs _initState. That subscribes to window, lifecycle and tray events, timer
 * break ends, and locale and deadline-mode changes, and it leaves reminders, sync and pending tab
 * requests until the first frame has been drawn. Callbacks queued for a later frame or timer hold
 * a weak reference to the shared _alive flag, which the destructor clears first, so any that run
 * after teardown do nothing.
 */
#include "app/shell/main_shell.h"

#include <algorithm>

#include "app/base/glib_scheduler.h"
#include "app/base/log.h"
#include "app/core/focus_lock.h"
#include "app/data/repositories/repository_providers.h"
#include "app/data/repositories/settings_repository.h"
#include "app/data/repositories/task_providers.h"
#include "app/data/repositories/task_repository.h"
#include "app/data/repositories/pomodoro_repository.h"
#include "app/data/sync/auth_providers.h"
#include "app/data/sync/auto_sync_trigger.h"
#include "app/data/sync/sync_providers.h"
#include "app/data/sync/sync_service.h"
#include "app/features/timer/attribution_trigger.h"
#include "app/shell/break_end_flow.h"
#include "app/core/notifications/notification_service.h"
#include "app/core/initial_tab_provider.h"
#include "app/data/repositories/locale_providers.h"
#include "app/data/repositories/settings_providers.h"
#include "app/base/time_providers.h"
#include "app/features/timer/timer_providers.h"
#include "app/core/theme_applier.h"
#include "app/features/timer/period_end_alert.h"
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

// This is the default page factory: index 0 is the task list and 1 is the timer. Any other index,
// including a negative one, gets the history screen.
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

// A demo initial tab is honoured only in seeded demo runs and is clamped into 0..2, so 5 becomes 2
// and -1 becomes 0. Every other run opens tab 0.
int initialTabOf(const DemoSwitches& demo) {
  return demo.seed && demo.initialTab ? std::clamp(*demo.initialTab, 0, 2) : 0;
}

// The settings key that holds the last signed-in user's id; it is set to an empty string when
// nobody is signed in.
constexpr char kCachedUserIdKey[] = "_auth_cached_user_id";
// Focus and resume events within this delay collapse into one sync, because each one cancels the
// pending timer and starts it again.
constexpr Micros kFocusSyncDelay = std::chrono::seconds(1);

// A record that fails to load, or that is not loaded yet, gives the defaults instead.
AppSettings currentSettings(ProviderContainer& container) {
  try {
    if (auto record = container.read(settingsProvider).current()) return *record;
  } catch (...) {
  }
  return AppSettings{};  // every notify mode "foreground", focus forced
}

// Awaits the sync and drops its result, so it can be detached as a plain Task<void>.
Task<void> syncIgnoringResult(std::shared_ptr<SyncService> sync) { co_await sync->syncNow(); }

// A paused period still counts, so a tray click then also opens the timer tab.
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
  // The lock shares the bringToFront function chosen above, so a test-supplied one is used for
  // raising the window too.
  _focusLock = std::make_shared<FocusLock>(context.view().registry().find<engine::WindowManager>(), _options.bringToFront);
  _tab = std::make_unique<TabController>(kTabCount, initialTabOf(_options.demo), *_container.read(clockProvider),
                                         *_container.read(schedulerProvider));
  // Every page comes from _options.makePage by index, so a supplied factory replaces all tabs.
  _pages = std::make_unique<PageView>(*_tab, [this](int index) { return _options.makePage(_context, index); });
  _bottomBar = std::make_unique<BottomBar>([this](int index) { switchToTab(index); });
  pack_start(*_pages, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*_bottomBar, Gtk::PACK_SHRINK);
  // Pages, labels and bar colours are set once before the listeners below exist, so the first
  // state shows without waiting for a change.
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

// The flag is cleared before anything is torn down, so queued frame callbacks, the timer and a
// running break-end dialog (which shares it as shellAlive) see the shell as gone.
MainShell::~MainShell() {
  *_alive = false;
  _focusSyncTimer.cancel();
  _attribution.reset();
  _windowEvents.reset();
  _lifecycle.reset();
  _trayEvents.reset();
}

void MainShell::switchToTab(int index) { _tab->animateTo(index); }

// The callback runs only while the shell is still alive, and it runs under runGuarded with the
// "After frame" label.
void MainShell::afterNextFrame(std::function<void()> callback) {
  std::weak_ptr<bool> alive = _alive;
  _context.view().afterNextFrame([alive, callback = std::move(callback)] {
    auto mounted = alive.lock();
    if (mounted && *mounted) runGuarded("After frame", callback);
  });
}

void MainShell::raiseForPopup() { detach(_options.bringToFront(), "Window raise"); }


// The window manager and the tray are both optional. Close prevention makes a close request arrive
// here as an event, handled by _onWindowClose, instead of closing the window outright.
void MainShell::_initState() {
  engine::View& view = _context.view();
  if (auto windows = view.registry().find<engine::WindowManager>()) {
    _windowEvents = windows->listen([this](engine::WindowEvent event) { _onWindowEvent(static_cast<int>(event)); });
    runGuarded("Close prevention", [&] { windows->setPreventClose(true); });
  }
  _lifecycle = view.onLifecycleStateChanged([this](engine::AppLifecycleState state) {
    if (state == engine::AppLifecycleState::resumed) _kickFocusSync();
  });
  if (auto tray = view.registry().find<engine::TrayEvents>()) {
    _trayEvents = tray->listen([this](engine::TrayEvent) { _onTrayMouseDown(); });
  }
  _attribution = std::make_unique<AttributionTrigger>(_context, *this, _options.attributionFlow);
  _listenToBreakEnds();
  _listenToLanguage();
  _listenToDeadlineMode();
  // Reminders, sync and tab requests wait for the first frame.
  afterNextFrame([this] { _afterFirstFrame(); });
}

void MainShell::_afterFirstFrame() {
  // Each step on its own: one that fails (say, a backend without a client) stops no other.
  runGuarded("Reminder callbacks", [this] { _giveReminderCallbacks(); });
  // Callbacks are given first, so the rescheduled reminders already have the fetcher and the fired
  // handler.
  runGuarded("Reminders", [this] { detach(_container.read(taskRepoProvider)->rescheduleAllReminders(), "Reminders"); });
  // Start-up connected the notification service before the root view ran, so these are
  // announced on the bus rather than marked reminded unseen.
  runGuarded("Missed reminders",
             [] { detach(NotificationService::instance().fireCatchUpReminders(), "Missed reminders"); });
  runGuarded("Synchronisation", [this] { _initSync(); });
  runGuarded("Tab requests", [this] { _initPendingTabBridge(); });
}

void MainShell::_giveReminderCallbacks() {
  std::shared_ptr<TaskRepository> tasks = _container.read(taskRepoProvider);
  NotificationService& notifications = NotificationService::instance();
  // Each missed row becomes a reminder with its id, whether it has a parent, its decoded tags and
  // its title.
  notifications.setMissedReminderFetcher([tasks]() -> Task<std::vector<MissedReminder>> {
    std::vector<TaskRow> rows = co_await tasks->getMissedReminders();
    std::vector<MissedReminder> missed;
    missed.reserve(rows.size());
    for (const TaskRow& row : rows) {
      missed.push_back(MissedReminder{row.id, row.parentId.has_value(), TaskRepository::decodeTags(row.tags), row.title});
    }
    co_return missed;
  });
  notifications.setOnReminderFired([tasks](std::string taskId) { return tasks->markReminded({std::move(taskId)}); });
}

// Only a change of breakEndedTick counts: the first value (no previous) and an unchanged value are
// ignored. The timer tab is shown in every notify mode, but only "foreground" raises the window
// and, a frame later, runs the dialog with settings read at that moment. The actions capture the
// container, not the shell.
void MainShell::_listenToBreakEnds() {
  auto breakEndedTick = timerProvider.select([](const TimerState& state) { return state.breakEndedTick; });
  _breakEnds = _container.listen(breakEndedTick, [this](const int64_t* previous, const int64_t& next) {
    if (!previous || *previous == next) return;
    switchToTab(1);
    if (periodEndNotifyMode(currentSettings(_container), false) != "foreground") return;
    raiseForPopup();
    afterNextFrame([this] {
      ProviderContainer* container = &_container;
      BreakEndFlowInputs inputs;
      inputs.shellAlive = _alive;
      inputs.settings = currentSettings(_container);
      inputs.strings = _container.read(stringsProvider);
      inputs.context = &_context;
      inputs.lock = _focusLock;
      inputs.restAgain = [container] { return container->notifier(timerProvider).restAgain(); };
      inputs.startNext = [container] { return container->notifier(timerProvider).start(); };
      detach(runBreakEndDialog(std::move(inputs)), "Break-end dialog");
    });
  });
}

// A failed read or a missing snapshot both count as signed out.
std::optional<std::string> MainShell::_signedInUser() {
  try {
    if (const auto& snapshot = _container.read(authStateProvider).value()) return snapshot->userId();
  } catch (...) {
  }
  return std::nullopt;
}

void MainShell::_initSync() {
  // Read only for its effect; the value is dropped.
  _container.read(autoSyncTriggerProvider);
  const std::optional<std::string> user = _signedInUser();
  if (user) _startSync(*user);
  // Recorded before listening, so the first auth change compares against this user.
  _lastUser = user;
  _authChanges = _container.listen(authStateProvider, [this](const auto&) {
    const std::optional<std::string> next = _signedInUser();
    const std::optional<std::string> previous = std::exchange(_lastUser, next);
    _onAuthChange(previous, next);
  });
  _cacheUserId(user);
}

// Different user, e.g. "a" then "b": sync starts for "b" and "b" is cached. Signed out after "a":
// realtime stops and "" is cached. Same user, or out to out: only the cache is written again.
void MainShell::_onAuthChange(const std::optional<std::string>& previous, const std::optional<std::string>& next) {
  if (next && next != previous) {
    _startSync(*next);
    _cacheUserId(next);
    return;
  }
  if (!next && previous) {
    _container.read(syncServiceProvider)->stopRealtime();
  }
  _cacheUserId(next);
}

// Unowned local rows are claimed for the user before realtime starts, then one full sync runs
// detached.
void MainShell::_startSync(const std::string& userId) {
  _claimOrphans(userId);
  auto sync = _container.read(syncServiceProvider);
  sync->startRealtime(userId);
  detach(syncIgnoringResult(sync), "Sync");
}

void MainShell::_claimOrphans(const std::string& userId) {
  detach(_container.read(taskRepoProvider)->claimOrphans(userId), "Claiming todos");
  detach(_container.read(pomodoroRepoProvider)->claimOrphans(userId), "Claiming sessions");
}

void MainShell::_cacheUserId(const std::optional<std::string>& userId) {
  auto settings = _container.read(settingsRepoProvider);
  detach(settings->setString(kCachedUserIdKey, userId.value_or("")), "Caching the account");
}

// Restarting the timer keeps a burst of focus events to one sync. When it fires, nothing happens
// if the shell is gone or nobody is signed in, and sync failures are swallowed.
void MainShell::_kickFocusSync() {
  _focusSyncTimer.cancel();
  std::weak_ptr<bool> alive = _alive;
  _focusSyncTimer = _container.read(schedulerProvider)->after(kFocusSyncDelay, [this, alive] {
    auto mounted = alive.lock();
    if (!mounted || !*mounted) return;
    runGuarded("Focus sync", [this] {
      if (!_signedInUser()) return;
      detach(syncIgnoringResult(_container.read(syncServiceProvider)), "Focus sync", [](std::exception_ptr) {});
    });
  });
}

// The current request is applied at once, and later ones through the listener.
void MainShell::_initPendingTabBridge() {
  _applyPendingTab(_container.read(pendingInitialTabProvider));
  _pendingTabChanges = _container.listen(pendingInitialTabProvider,
                                         [this](const std::optional<int>& tab) { _applyPendingTab(tab); });
}

// After switching, the request is cleared a frame later so that it is applied once. Clearing it
// calls this again with no value, which returns here.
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

// _spokenLocale holds the language in use once the settings have loaded. A change before then only
// tries to note the load; a change to the language already spoken does nothing. Otherwise the
// notifications follow the new language, and, outside demo runs, the window title, tray tooltip
// and tray menu are rebuilt in it.
void MainShell::_listenToLanguage() {
  // While the settings load, the locale is the device language; start-up has already spoken
  // the stored one, so the load itself changes nothing that shows.
  auto noteLoaded = [this] {
    if (!_spokenLocale && _container.read(settingsProvider).hasValue())
      _spokenLocale = _container.read(localeProvider);
  };
  noteLoaded();
  _settingsLoads = _container.listen(settingsProvider, [noteLoaded](const auto&) { noteLoaded(); });
  _localeChanges = _container.listen(localeProvider, [this, noteLoaded](const std::string* previous,
                                                                        const std::string& next) {
    if (!previous || *previous == next) return;
    if (!_spokenLocale) return noteLoaded();
    if (*_spokenLocale == next) return;
    _spokenLocale = next;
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

// The current mode is applied now and every later one through the listener.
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
      _onWindowClose();
      break;
    case engine::WindowEvent::focus:
      _kickFocusSync();
      break;
    case engine::WindowEvent::blur:
      _focusLock->onBlur();
      break;
  }
}

// Closing only hides the window while a tray host shows the item, whose menu can bring it back
// or quit. Without one nothing could do either, so closing then ends the run as "Quit" does
// (the timer's state is stored as it changes, so nothing is lost).
void MainShell::_onWindowClose() {
  runGuarded("Closing the window", [this] {
    auto windows = _context.view().registry().find<engine::WindowManager>();
    if (!windows) return;
    // With a tray host the window is only hidden, and the shell stays.
    if (_trayShowsTheItem()) return windows->hide();
    // From the loop, after the close event has been handled: the window takes the shell with it.
    std::weak_ptr<engine::WindowManager> weakWindows = windows;
    postToMainLoop(
        [weakWindows] {
          if (auto windows = weakWindows.lock()) quitByDestroyingTheWindow(*windows);
        },
        PostPriority::normal, "Quit");
  });
}

// A seeded demo run, or a tray that fails to read, counts as having no host.
bool MainShell::_trayShowsTheItem() {
  if (_options.demo.seed) return false;  // demo mode has no tray
  try {
    return _container.read(linuxSniTrayProvider)->isHosted();
  } catch (...) {
    return false;
  }
}

// The window is always raised, but the tab moves to the timer only while a period is running or
// paused.
void MainShell::_onTrayMouseDown() {
  detach(_options.bringToFront(), "Window raise");
  runGuarded("Tray", [this] {
    if (periodUnderWay(_container)) switchToTab(1);
  });
}

// The bar's colours follow the tab animation's current value, and it is called on both tab and
// theme changes.
void MainShell::_refreshBar() {
  const AppPalette palette = _theme.palette();
  _bottomBar->update(_tab->animationValue(), palette.textMuted, _theme.theme().scheme.primary, palette.border);
}

void MainShell::_relabel() {
  auto strings = _container.read(stringsProvider);
  // The label order matches page indices 0, 1 and 2 from makeTabPage.
  _bottomBar->setLabels({strings->tabPotato(), strings->tabTomato(), strings->tabWarehouse()});
}

}  // namespace kelvara
