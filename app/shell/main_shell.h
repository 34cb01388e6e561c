#pragma once

#include <gtkmm/box.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/base/event_stream.h"
#include "app/base/task.h"
#include "app/core/demo_mode.h"
#include "app/base/providers/provider_container.h"
#include "app/base/scheduler.h"
#include "app/core/ui/shell_hooks.h"
#include "engine/callback_list.h"

namespace kelvara {

class AttributionTrigger;
class BottomBar;
class FocusLock;
class PageView;
class ScreenContext;
class TabController;
class ThemeApplier;

// What the shell is made with besides its context; defaults are the program's own.
struct MainShellOptions {
  DemoSwitches demo = demoSwitches();
  // The page of each tab (the todo, timer and warehouse screens by default).
  std::function<std::unique_ptr<Gtk::Widget>(ScreenContext& context, int index)> makePage;
  // Brings the window to the front.
  std::function<Task<void>()> bringToFront;
  // The attribution flow for a finished work session (the attribution sheet by default).
  std::function<Task<void>(ScreenContext& context, ShellHooks& shell, std::string sessionId)> attributionFlow;
};

// The main shell: the three tab pages over the bottom bar, and the program's central listener:
// closing hides the window while a tray host shows the item and otherwise quits; the tray's
// and the links' tab requests switch tabs; a language change retitles the window and the tray; the deadline reminder mode follows the settings;
// the end of a work period starts the attribution flow and the end of a break the break-end
// dialog (with the focus lock); missed reminders are announced after the first frame; sign-in
// and window focus start synchronisation.
class MainShell : public Gtk::Box, public ShellHooks {
 public:
  static constexpr int kTabCount = 3;

  MainShell(ScreenContext& context, ThemeApplier& theme, MainShellOptions options = {});
  ~MainShell() override;

  TabController& tabs() { return *_tab; }
  PageView& pages() { return *_pages; }
  BottomBar& bottomBar() { return *_bottomBar; }
  bool mounted() const override { return *_alive; }

  // Switches to a tab, animated.
  void switchToTab(int index) override;
  void afterNextFrame(std::function<void()> callback) override;
  void raiseForPopup() override;
  FocusLock& focusLock() override { return *_focusLock; }

 private:
  void _initState();
  void _afterFirstFrame();
  void _initPendingTabBridge();
  void _applyPendingTab(const std::optional<int>& tab);
  void _listenToLanguage();
  void _listenToDeadlineMode();
  void _onWindowEvent(int event);
  void _onWindowClose();
  bool _trayShowsTheItem();
  void _onTrayMouseDown();
  void _refreshBar();
  void _relabel();
  void _listenToBreakEnds();
  void _giveReminderCallbacks();
  void _initSync();
  void _onAuthChange(const std::optional<std::string>& previous, const std::optional<std::string>& next);
  void _claimOrphans(const std::string& userId);
  void _startSync(const std::string& userId);
  void _cacheUserId(const std::optional<std::string>& userId);
  void _kickFocusSync();
  std::optional<std::string> _signedInUser();

  ScreenContext& _context;
  ProviderContainer& _container;
  ThemeApplier& _theme;
  MainShellOptions _options;
  std::unique_ptr<TabController> _tab;
  std::unique_ptr<PageView> _pages;
  std::unique_ptr<BottomBar> _bottomBar;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  std::shared_ptr<FocusLock> _focusLock;
  std::unique_ptr<AttributionTrigger> _attribution;
  TimerHandle _focusSyncTimer;
  std::optional<std::string> _lastUser;
  // The language the window and the tray speak, once the settings have loaded.
  std::optional<std::string> _spokenLocale;

  Subscription _tabChanges;
  Subscription _themeChanges;
  Subscription _stringsChanges;
  Subscription _localeChanges;
  Subscription _settingsLoads;
  Subscription _deadlineModeChanges;
  Subscription _pendingTabChanges;
  Subscription _breakEnds;
  Subscription _authChanges;
  engine::Connection _windowEvents;
  engine::Connection _lifecycle;
  engine::Connection _trayEvents;
};

}  // namespace kelvara
