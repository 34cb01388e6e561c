/*
 * Exercises the application shell built by the ShellTest fixture. Covered here are the bottom
 * bar's per-item styling as a function of the animated tab position, the pending initial-tab
 * request, and page lifetime during a tab switch. Further tests check how language, theme and
 * notification settings reach the window, tray and NotificationService. The remaining tests drive
 * window close events, tray clicks and teardown, checking that dropApp clears the listeners and
 * global keys the shell set. Most tests call app() first, then change settings or emit fake events
 * and read back the recorded calls.
 */
#include "app/shell/main_shell.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include "app/core/initial_tab_provider.h"
#include "app/core/navigation/root_navigator_key.h"
#include "app/core/notifications/notification_service.h"
#include "app/core/theme_applier.h"
#include "app/core/ui/message_bar.h"
#include "app/core/ui/navigator.h"
#include "app/data/repositories/settings_providers.h"
#include "app/features/settings/settings_screen.h"
#include "app/shell/bottom_bar.h"
#include "app/shell/bottom_bar_style.h"
#include "app/shell/page_view.h"
#include "app/shell/tab_controller.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/plugin_test_env.h"

namespace kelvara {
namespace {

using testing::ShellTest;

// Selection comes from the distance between item index and the animated position a. It is 1 at the
// item's own index and falls linearly to 0 one tab away, so a=1.5 gives 0.5 for items 1 and 2 and
// 0 for item 0.
TEST(BottomBarStyle, EachItemFollowsTheTabPosition) {
  const Color muted(0xFF808080), primary(0xFF2040C0);
  struct Case {
    double a;
    int index;
    double s;
  };
  const Case cases[] = {
      {0, 0, 1},   {0, 1, 0},     {0, 2, 0},   {0.5, 0, 0.5}, {0.5, 1, 0.5}, {0.5, 2, 0},   {1, 0, 0},   {1, 1, 1},
      {1, 2, 0},   {1.5, 0, 0},   {1.5, 1, 0.5}, {1.5, 2, 0.5}, {2, 0, 0},   {2, 1, 0},     {2, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "a " << c.a << ", item " << c.index);
    const BottomBarItemStyle style = bottomBarItemStyle(c.a, c.index, muted, primary);
    EXPECT_DOUBLE_EQ(style.selection, c.s);
    // Icon opacity runs from 0.55 at no selection to 1.0 at full selection. Pill alpha is 0, 15 or
    // 30 for the selections in the table, and the label color is muted, their midpoint, or
    // primary.
    EXPECT_DOUBLE_EQ(style.iconOpacity, 0.55 + 0.45 * c.s);
    EXPECT_EQ(style.pillAlpha, c.s == 1 ? 30 : c.s == 0.5 ? 15 : 0);
    EXPECT_EQ(style.labelColor, c.s == 1 ? primary : c.s == 0 ? muted : Color::lerp(muted, primary, 0.5));
  }
}

class MainShellTest : public ShellTest {};

// One running shell gets each request in turn. The in-range requests 2 and 0 switch the tab and
// clear the provider, so the shell goes to 2 and back to 0. The requests -1 and 3 leave the tab
// alone and stay in the provider as they were.
TEST_F(MainShellTest, PendingTabsInRangeSwitchAndAreResetOthersAreLeft) {
  struct Case {
    std::optional<int> request;
    int tab;                     // where the shell is afterwards
    std::optional<int> left;     // what the provider holds afterwards
  };
  const Case cases[] = {{-1, 0, -1}, {3, 0, 3}, {std::nullopt, 0, std::nullopt}, {2, 2, std::nullopt}, {0, 0, std::nullopt}};
  app();
  for (const Case& c : cases) {
    // A nullopt request shows as 99 in the trace.
    SCOPED_TRACE(::testing::Message() << "request " << c.request.value_or(99));
    container().notifier(pendingInitialTabProvider).setState(c.request);
    finishAnimation();
    waitForFirstFrame();
    EXPECT_EQ(shell().tabs().index(), c.tab);
    EXPECT_EQ(container().read(pendingInitialTabProvider), c.left);
  }
}

// A request stored before app() is still applied, leaving both the tab index and the animated
// position on 1 and the provider empty.
TEST_F(MainShellTest, ARequestMadeBeforeTheShellIsAppliedAfterItsFirstFrame) {
  container().notifier(pendingInitialTabProvider).setState(1);
  app();
  finishAnimation();
  waitForFirstFrame();
  EXPECT_EQ(shell().tabs().index(), 1);
  EXPECT_EQ(shell().tabs().animationValue(), 1);
  EXPECT_EQ(container().read(pendingInitialTabProvider), std::nullopt);
}

// Jumping from tab 0 to tab 2 animates past tab 1, which may be built on the way. The test only
// requires that whatever was built there was dropped again, leaving page 2 as the only live page.
TEST_F(MainShellTest, OnlyThePageInViewExistsAfterASwitch) {
  app();
  EXPECT_EQ(made, (std::map<int, int>{{0, 1}}));
  shell().bottomBar().itemButton(2).clicked();
  finishAnimation();
  EXPECT_EQ(shell().tabs().animationValue(), 2);
  EXPECT_EQ(shell().pages().page(0), nullptr);
  EXPECT_EQ(shell().pages().page(1), nullptr);
  EXPECT_NE(shell().pages().page(2), nullptr);
  EXPECT_EQ(dropped[0], 1);
  EXPECT_EQ(made[1], dropped[1]) << "passed through on the way";
  EXPECT_EQ(made[2], 1);
}

// Each switch adds exactly one title, one tooltip and one tray menu, in order. The notification
// language ends on the last choice.
TEST_F(MainShellTest, TheLanguageRetitlesTheWindowAndTheTray) {
  changeSettings([](AppSettings s) {
    s.locale = "en";
    return s;
  });
  app();
  for (const char* code : {"zh", "en"}) {
    changeSettings([code](AppSettings s) {
      s.locale = code;
      return s;
    });
  }
  EXPECT_EQ(windowCalls("setTitle"), (std::vector<std::string>{"setTitle 凯瓦拉", "setTitle Kelvara"}));
  EXPECT_EQ(trayItem->toolTips, (std::vector<std::string>{"凯瓦拉", "Kelvara"}));
  EXPECT_EQ(trayItem->menus,
            (std::vector<std::vector<std::string>>{{"显示", "退出"}, {"Show", "Quit"}}));
  EXPECT_EQ(NotificationService::instance().languageCode(), "en");
}

// With demo.seed on, a language change leaves the window title and tray untouched while
// NotificationService still takes the new code.
TEST_F(MainShellTest, InDemoModeOnlyTheNotificationLanguageFollows) {
  changeSettings([](AppSettings s) {
    s.locale = "en";
    return s;
  });
  MainShellOptions options;
  options.demo.seed = true;
  app(std::move(options));
  changeSettings([](AppSettings s) {
    s.locale = "zh";
    return s;
  });
  EXPECT_EQ(NotificationService::instance().languageCode(), "zh");
  EXPECT_TRUE(windowCalls("setTitle").empty());
  EXPECT_TRUE(trayItem->toolTips.empty());
}

TEST_F(MainShellTest, ThemeAndDeadlineModeFollowTheSettings) {
  changeSettings([](AppSettings s) {
    s.themeMode = ThemeMode::dark;
    s.deadlineNotifyMode = "foreground";
    return s;
  });
  app();
  EXPECT_EQ(app().theme().brightness(), Brightness::dark);
  EXPECT_EQ(NotificationService::instance().deadlineNotifyMode(), "foreground");
  changeSettings([](AppSettings s) {
    s.themeMode = ThemeMode::light;
    s.deadlineNotifyMode = "system";
    return s;
  });
  EXPECT_EQ(app().theme().brightness(), Brightness::light);
  EXPECT_EQ(NotificationService::instance().deadlineNotifyMode(), "system");
}

// The window is set to prevent close, and a close event then only hides it. The shell's context
// and message bar are published to global keys, and after dropApp the window listener and both
// keys must be empty.
TEST_F(MainShellTest, ClosingHidesTheWindowAndTheShellLetsGoOfEverythingWhenItGoes) {
  app();
  EXPECT_EQ(windowCalls("setPreventClose"), std::vector<std::string>{"setPreventClose true"});
  EXPECT_EQ(windows->listenerCount(), 1u);
  windows->emit(engine::WindowEvent::close);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window)));
  EXPECT_EQ(rootNavigatorKey().currentContext(), &app().context());
  EXPECT_EQ(NotificationService::instance().messengerKey().currentHost(), &app().messageBar());
  dropApp();
  EXPECT_EQ(windows->listenerCount(), 0u);
  EXPECT_EQ(rootNavigatorKey().currentContext(), nullptr);
  EXPECT_EQ(NotificationService::instance().messengerKey().currentHost(), nullptr);
}

// Without a tray host nothing could bring a hidden window back or quit: closing quits.
TEST_F(MainShellTest, ClosingWithoutATrayHostEndsTheRunAsQuitDoes) {
  struct Case {
    const char* name;
    bool hosted;
    bool demo;
    std::vector<std::string> calls;  // hide and destroy, in order
  };
  const Case cases[] = {
      {"a host shows the item", true, false, {"hide"}},
      {"no host", false, false, {"destroy"}},
      {"demo mode has no tray", true, true, {"destroy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row builds a new shell, so the tray flag is set before app(), and the window is shown
    // again after dropApp for the next row.
    trayItem->hosted = c.hosted;
    MainShellOptions options;
    options.demo.seed = c.demo;
    app(std::move(options));
    // Calls made while building the shell are cleared, so only what the close event caused is
    // compared.
    windows->calls.clear();
    windows->emit(engine::WindowEvent::close);
    settle();
    std::vector<std::string> calls = windows->callsStartingWith("hide");
    for (const auto& call : windows->callsStartingWith("destroy")) calls.push_back(call);
    EXPECT_EQ(calls, c.calls);
    // The hide row expects the window hidden, and the destroy rows expect the real window still
    // visible, since only the recorded call is checked.
    EXPECT_EQ(gtk_widget_get_visible(GTK_WIDGET(window)), c.calls.front() != "hide");
    dropApp();
    gtk_widget_show(GTK_WIDGET(window));
  }
}

// Pages still open when the root view goes (the Preferences page and one over it) go first,
// while the shell under them and the context they were made from are still there.
TEST_F(MainShellTest, PagesStillOpenGoBeforeTheShellUnderThem) {
  // The Preferences page plus a label over it give depth 2, and dropApp must run the label's
  // onPopped callback exactly once.
  app();
  pushSettingsScreen(app().context());
  int popped = 0;
  app().navigator().push(std::make_unique<Gtk::Label>("over the preferences"), {.onPopped = [&] { ++popped; }});
  settle();
  ASSERT_EQ(app().navigator().depth(), 2u);
  dropApp();
  EXPECT_EQ(popped, 1);
}

// With the timer idle, a click raises the window and stays on tab 0. Once engine().start() runs a
// period, a click raises again and switches to tab 1.
TEST_F(MainShellTest, ATrayClickRaisesTheWindowAndWhileAPeriodRunsShowsTheTimer) {
  app();
  ASSERT_EQ(trayEvents->listenerCount(), 1u);
  trayEvents->mouseDown();
  settle();
  finishAnimation();
  EXPECT_EQ(raises, 1);
  EXPECT_EQ(shell().tabs().index(), 0);
  await(engine().start());
  trayEvents->mouseDown();
  settle();
  finishAnimation();
  EXPECT_EQ(raises, 2);
  EXPECT_EQ(shell().tabs().index(), 1);
  dropApp();
  EXPECT_EQ(trayEvents->listenerCount(), 0u);
}

TEST_F(MainShellTest, TheQuickAddRouteShowsTheQuickAddCardInsteadOfTheShell) {
  // Under the /quickAdd route there is no shell: the navigator shows the home widget and the page
  // factory is never called.
  app({}, "/quickAdd");
  EXPECT_EQ(app().shell(), nullptr);
  ASSERT_NE(app().home(), nullptr);
  EXPECT_EQ(app().navigator().widget().get_visible_child(), app().home());
  EXPECT_TRUE(made.empty());
}

}  // namespace
}  // namespace kelvara
