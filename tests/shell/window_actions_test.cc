/*
 * Tests the tray's activation action and its menu against a recording window manager on a real GTK
 * window. For activation, each case sets a timer state through the timer engine fixture and a
 * window state on the manager. It then checks whether the raise callback ran and which initial tab
 * was requested. The menu test checks both labels in two languages and that Quit destroys through
 * the manager.
 */
#include "app/shell/window_actions.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "app/core/initial_tab_provider.h"
#include "app/features/timer/timer_providers.h"
#include "app/l10n/app_localizations.h"
#include "tests/support/gtk_test_init.h"
#include "tests/support/recording_window_manager.h"
#include "tests/support/timer_engine_fixture.h"

namespace kelvara {
namespace {

class TrayActivationTest : public testing::TimerEngineTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::initGtkForTests());
    _window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    windows = std::make_shared<testing::RecordingWindowManager>(_window);
  }
  void TearDown() override { gtk_widget_destroy(GTK_WIDGET(_window)); }

  GtkWindow* _window = nullptr;
  std::shared_ptr<testing::RecordingWindowManager> windows;
};

TEST_F(TrayActivationTest, AVisibleWindowHidesElseItComesForwardAndAPeriodUnderWayAsksForTheTimerTab) {
  // checkFails and hideFails make the recording manager fail its visibility check or its hide;
  // either way activation falls back to raising.
  enum class Window { visible, hidden, checkFails, hideFails };
  struct Case {
    Window window;
    TimerStatus status;
    bool raised;
    std::optional<int> tab;
  };
  // Only a visible window is hidden, with no raise and no tab; every other case raises, and tab 1
  // is requested whenever the timer is running or paused.
  const Case cases[] = {
      {Window::visible, TimerStatus::idle, false, {}},      {Window::visible, TimerStatus::running, false, {}},
      {Window::visible, TimerStatus::paused, false, {}},    {Window::hidden, TimerStatus::idle, true, {}},
      {Window::hidden, TimerStatus::running, true, 1},      {Window::hidden, TimerStatus::paused, true, 1},
      {Window::checkFails, TimerStatus::idle, true, {}},    {Window::checkFails, TimerStatus::running, true, 1},
      {Window::checkFails, TimerStatus::paused, true, 1},   {Window::hideFails, TimerStatus::running, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "window " << static_cast<int>(c.window) << ", timer "
                                      << timerStatusName(c.status));
    // The engine keeps its state between cases, so any period under way is abandoned before the
    // next is started and, if needed, paused.
    if (timer().status != TimerStatus::idle) await(engine().abandon());
    if (c.status != TimerStatus::idle) await(engine().start());
    if (c.status == TimerStatus::paused) await(engine().pause());
    settle();
    ASSERT_EQ(timer().status, c.status);
    // Cleared each time so a tab left by an earlier case cannot pass.
    container().notifier(pendingInitialTabProvider).setState(std::nullopt);
    // Failure cases keep the window shown, so only the manager's flags set them apart from
    // visible.
    c.window == Window::hidden ? gtk_widget_hide(GTK_WIDGET(_window)) : gtk_widget_show(GTK_WIDGET(_window));
    windows->failVisibilityCheck = c.window == Window::checkFails;
    windows->failHide = c.window == Window::hideFails;

    int raises = 0;
    await(_trayActivate(container(), windows, [&]() -> Task<void> {
      ++raises;
      co_return;
    }));
    EXPECT_EQ(raises, c.raised ? 1 : 0);
    EXPECT_EQ(container().read(pendingInitialTabProvider), c.tab);
    if (c.window == Window::visible) EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(_window)));
  }
}

TEST(TrayMenu, ShowAndQuitInTheLanguageOfTheStringsAndQuitDestroysTheWindow) {
  ASSERT_TRUE(testing::initGtkForTests());
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  auto windows = std::make_shared<testing::RecordingWindowManager>(window);
  struct Case {
    const char* code;
    const char* title;
    const char* show;
    const char* quit;
  };
  for (const Case& c : {Case{"en", "Kelvara", "Show", "Quit"}, Case{"zh", "凯瓦拉", "显示", "退出"}}) {
    auto strings = appStringsFor(c.code);
    EXPECT_EQ(windowTitleFor(*strings), c.title);
    auto entries = trayMenuEntries(*strings, windows);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].label, c.show);
    EXPECT_EQ(entries[1].label, c.quit);
    EXPECT_TRUE(entries[0].enabled && entries[1].enabled);
    // Quit is tapped once per language, hence two destroy calls after the loop.
    runUntilComplete(entries[1].onTap());
  }
  EXPECT_EQ(windows->callsStartingWith("destroy").size(), 2u);
  gtk_widget_destroy(GTK_WIDGET(window));
}

}  // namespace
}  // namespace kelvara
