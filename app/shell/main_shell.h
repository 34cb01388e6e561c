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
#include "engine/callback_list.h"

namespace kelvara {

class BottomBar;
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
};

// The main shell: the three tab pages over the bottom bar, and the window's listener: closing
// hides the window, the tray's and the links' tab requests switch tabs, a language change
// retitles the window and the tray, the deadline reminder mode follows the settings.
class MainShell : public Gtk::Box {
 public:
  static constexpr int kTabCount = 3;

  MainShell(ScreenContext& context, ThemeApplier& theme, MainShellOptions options = {});
  ~MainShell() override;

  TabController& tabs() { return *_tab; }
  PageView& pages() { return *_pages; }
  BottomBar& bottomBar() { return *_bottomBar; }
  bool mounted() const { return *_alive; }

  // Switches to a tab, animated.
  void switchToTab(int index);

 private:
  void _initState();
  void _afterFirstFrame();
  void _initPendingTabBridge();
  void _applyPendingTab(const std::optional<int>& tab);
  void _listenToLanguage();
  void _listenToDeadlineMode();
  void _onWindowEvent(int event);
  void _onTrayMouseDown();
  void _refreshBar();
  void _relabel();

  ScreenContext& _context;
  ProviderContainer& _container;
  ThemeApplier& _theme;
  MainShellOptions _options;
  std::unique_ptr<TabController> _tab;
  std::unique_ptr<PageView> _pages;
  std::unique_ptr<BottomBar> _bottomBar;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

  Subscription _tabChanges;
  Subscription _themeChanges;
  Subscription _stringsChanges;
  Subscription _localeChanges;
  Subscription _deadlineModeChanges;
  Subscription _pendingTabChanges;
  engine::Connection _windowEvents;
  engine::Connection _lifecycle;
  engine::Connection _trayEvents;
};

}  // namespace kelvara
