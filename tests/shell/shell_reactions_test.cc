/*
 * Checks how the shell reacts to timer, window, auth and sync events. Period ends switch to the
 * timer tab and, by mode, raise the window, lock focus and prompt. The attribution flow starts
 * only for a newly pending session. Sign-in, sign-out and window focus trigger sync runs.
 * ShellReactionsTest wraps app() with an attribution flow that records each session id, and its
 * helpers drive the fake clock through a 25-minute work period or a 5-minute break.
 */
#include <gtest/gtest.h>

#include <gtkmm/button.h>

#include "app/base/completion.h"
#include "app/core/focus_lock.h"
#include "app/core/initial_tab_provider.h"
#include "app/data/repositories/task_repository.h"
#include "app/shell/main_shell.h"
#include "app/shell/tab_controller.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/plugin_test_env.h"
#include "tests/support/screen_fixture.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;

class ShellReactionsTest : public testing::ShellTest {
 protected:
  KelvaraApp& start() {
    MainShellOptions options;
    // Each run records its session id and asserts the shell is still mounted while the flow runs.
    options.attributionFlow = [this](ScreenContext&, ShellHooks& shell, std::string sessionId) -> Task<void> {
      flows.push_back(sessionId);
      EXPECT_TRUE(shell.mounted());
      co_return;
    };
    return app(std::move(options));
  }

  // Walks the widget tree under the test window for a visible button with exactly this label. It
  // returns the first match or nullptr, so a hidden leftover of a closed prompt is not found.
  Gtk::Button* promptButton(const std::string& label) {
    auto found = testing::ScreenTest::collect(*Glib::wrap(GTK_WIDGET(window)), [&](Gtk::Widget& widget) {
      auto* button = dynamic_cast<Gtk::Button*>(&widget);
      return button && button->get_label() == label && button->is_visible();
    });
    return found.empty() ? nullptr : dynamic_cast<Gtk::Button*>(found.front());
  }

  // Each helper starts a phase, moves the fake clock by its length and settles, so the reactions
  // to the period end run.
  void endWorkPeriod() {
    await(engine().start());
    time.advance(25min);
    settle();
  }
  void endBreak() {
    await(engine().restAgain());
    time.advance(5min);
    settle();
  }
  // Lets the frame after a trigger come and what it started run.
  void letFramesPass() {
    waitForFirstFrame();
    waitForFirstFrame();
  }

  std::vector<std::string> flows;
};

// System mode only switches to the timer tab. Foreground mode also raises the window on every end.
// Only a break end prompts to start the next pomodoro, and the always-on-top lock comes only with
// forceFocusOnPhaseEnd.
TEST_F(ShellReactionsTest, PeriodEndsSwitchToTheTimerAndRaiseLockAndPromptAsTheModesSay) {
  struct Case {
    bool work;
    const char* mode;
    bool force;
    bool raised, prompted, locked;
  };
  const Case cases[] = {
      // Work and break take turns, as the engine's phases do.
      {true, "system", true, false, false, false},     {false, "system", true, false, false, false},
      {true, "foreground", true, true, false, false},  {false, "foreground", true, true, true, true},
      {true, "foreground", false, true, false, false}, {false, "foreground", false, true, true, false},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.work ? "work " : "break ") << c.mode << (c.force ? " lock" : " no lock"));
    changeSettings([&](AppSettings s) {
      s.pomodoroNotifyMode = c.mode;
      s.forceFocusOnPhaseEnd = c.force;
      return s;
    });
    // Each row returns to tab 0 and clears raises, flows and window calls, so the expectations
    // count only this period end.
    shell().switchToTab(0);
    finishAnimation();
    raises = 0;
    flows.clear();
    windows->calls.clear();

    c.work ? endWorkPeriod() : endBreak();
    letFramesPass();
    finishAnimation();
    EXPECT_EQ(shell().tabs().index(), 1);
    EXPECT_EQ(raises > 0, c.raised);
    // Only a work end leaves a pending attribution, so the flow runs once for work rows and never
    // for break rows.
    EXPECT_EQ(flows.size(), c.work ? 1u : 0u);
    Gtk::Button* startNext = nullptr;
    if (c.prompted) ASSERT_TRUE(testing::waitFor([&] { return (startNext = promptButton("Start next pomodoro")); }));
    else EXPECT_EQ(promptButton("Start next pomodoro"), nullptr);
    EXPECT_EQ(windows->callsStartingWith("setAlwaysOnTop"),
              c.locked ? std::vector<std::string>{"setAlwaysOnTop true"} : std::vector<std::string>{});
    // Clicking the prompt starts the next period and must release the lock, seen as a following
    // setAlwaysOnTop false. That period is then abandoned so the timer is idle again.
    if (startNext) {
      startNext->clicked();
      ASSERT_TRUE(testing::waitFor([&] { return timer().status == TimerStatus::running; }));
      settle();
      EXPECT_EQ(windows->callsStartingWith("setAlwaysOnTop"),
                c.locked ? (std::vector<std::string>{"setAlwaysOnTop true", "setAlwaysOnTop false"})
                         : std::vector<std::string>{});
      await(engine().abandon());
      settle();
    }
    // A pending attribution left by a work row is abandoned so the next row starts without one.
    if (timer().pendingAttributionSessionId) await(engine().abandonPending(*timer().pendingAttributionSessionId));
    settle();
  }
}

// While the lock is held after a break, Escape must not close the prompt and a window blur raises
// the window again. Choosing to rest starts a rest phase and releases the lock, after which a blur
// raises nothing.
TEST_F(ShellReactionsTest, TheLockedDialogStaysThroughEscapeRaisesOnBlurAndRestAgainStartsABreak) {
  changeSettings([](AppSettings s) {
    s.pomodoroNotifyMode = "foreground";
    return s;
  });
  start();
  endBreak();
  letFramesPass();
  Gtk::Button* rest = nullptr;
  ASSERT_TRUE(testing::waitFor([&] { return (rest = promptButton("Rest a bit more")); }));
  EXPECT_TRUE(shell().focusLock().locked());
  gtk_test_widget_send_key(GTK_WIDGET(rest->gobj()), GDK_KEY_Escape, GdkModifierType(0));
  settle();
  ASSERT_NE(promptButton("Rest a bit more"), nullptr) << "Escape leaves it open";

  raises = 0;
  windows->emit(engine::WindowEvent::blur);
  settle();
  EXPECT_EQ(raises, 1);

  promptButton("Rest a bit more")->clicked();
  ASSERT_TRUE(testing::waitFor([&] { return timer().status == TimerStatus::running; }));
  EXPECT_EQ(timer().phase, TimerPhase::rest);
  settle();
  EXPECT_FALSE(shell().focusLock().locked());
  raises = 0;
  windows->emit(engine::WindowEvent::blur);
  settle();
  EXPECT_EQ(raises, 0);
}

TEST_F(ShellReactionsTest, AShellThatGoesWhileTheLockEngagesReleasesItAndShowsNoDialog) {
  changeSettings([](AppSettings s) {
    s.pomodoroNotifyMode = "foreground";
    return s;
  });
  std::vector<Completion<>> raisesInFlight;
  MainShellOptions options;
  // Each raise waits on a Completion the test holds, so the lock is still engaging when the shell
  // is dropped. Completing them afterwards must still end with the lock released and no prompt
  // shown.
  options.bringToFront = [&raisesInFlight]() -> Task<void> {
    raisesInFlight.emplace_back();
    Completion<> raised = raisesInFlight.back();
    co_await raised;
  };
  app(std::move(options));
  endBreak();
  ASSERT_TRUE(testing::waitFor([&] { return !windows->callsStartingWith("setAlwaysOnTop").empty(); }));
  dropApp();
  for (auto& raised : raisesInFlight) raised.setValue();
  settle();
  EXPECT_EQ(windows->callsStartingWith("setAlwaysOnTop"),
            (std::vector<std::string>{"setAlwaysOnTop true", "setAlwaysOnTop false"}));
  EXPECT_EQ(promptButton("Start next pomodoro"), nullptr);
}

TEST_F(ShellReactionsTest, OnlyANewPendingAttributionStartsTheFlow) {
  changeSettings([](AppSettings s) {
    s.pomodoroNotifyMode = "system";
    return s;
  });
  // The work period ends before the shell exists, so its pending id is present when the shell
  // subscribes. Neither that id nor its later clearing may start the flow.
  endWorkPeriod();
  const std::optional<std::string> first = timer().pendingAttributionSessionId;
  ASSERT_TRUE(first);
  start();
  letFramesPass();
  EXPECT_TRUE(flows.empty()) << "the value present at subscription";

  await(engine().abandonPending(*first));
  settle();
  letFramesPass();
  EXPECT_TRUE(flows.empty()) << "a change to none";

  // After the abandon the next phase is a break, which ends 5 minutes in, so the next work period
  // can start.
  await(engine().start());  // the break after it
  time.advance(5min);
  settle();
  endWorkPeriod();
  letFramesPass();
  ASSERT_EQ(flows.size(), 1u);
  EXPECT_EQ(flows[0], *timer().pendingAttributionSessionId);
}

TEST_F(ShellReactionsTest, APendingAttributionRestoredAtStartStartsTheFlow) {
  endWorkPeriod();
  const std::optional<std::string> pending = timer().pendingAttributionSessionId;
  ASSERT_TRUE(pending);
  // After restart(), the pending id the engine restores counts as new and starts the flow once.
  restart();
  start();
  timer();  // the engine restores after its first read
  settle();
  letFramesPass();
  EXPECT_EQ(flows, std::vector<std::string>{*pending});
}

TEST_F(ShellReactionsTest, SigningInClaimsFollowsAndSyncsSigningOutStopsAndTheAccountIsCached) {
  // Sign-in starts realtime for the user, runs one sync, caches the id under _auth_cached_user_id
  // and gives this task created while signed out to the user. Sign-out stops realtime and empties
  // the cached id. A repeated signIn of the same user starts nothing new.
  const TaskRow orphan = await(tasks().create("Before sign-in"));
  auth->signIn("u1");
  start();
  settle();
  EXPECT_EQ(sync->realtime, std::vector<std::string>{"start u1"});
  EXPECT_EQ(sync->runs.size(), 1u);
  EXPECT_EQ(key("_auth_cached_user_id"), "u1");
  EXPECT_EQ(await(tasks().getById(orphan.id))->userId, "u1");

  auth->signOut();
  settle();
  EXPECT_EQ(sync->realtime, (std::vector<std::string>{"start u1", "stop"}));
  EXPECT_EQ(key("_auth_cached_user_id"), "");

  auth->signIn("u2");
  settle();
  auth->signIn("u2");  // a refresh of the same session
  settle();
  EXPECT_EQ(sync->realtime, (std::vector<std::string>{"start u1", "stop", "start u2"}));
  EXPECT_EQ(sync->runs.size(), 2u);
  EXPECT_EQ(key("_auth_cached_user_id"), "u2");
}

// Focus events are debounced into a single run one second after the last focus. While signed out,
// focus starts no sync at all.
TEST_F(ShellReactionsTest, FocusStartsOneSyncASecondAfterTheLastAndNoneWhileSignedOut) {
  start();
  settle();
  for (int i = 0; i < 3; ++i) {
    windows->emit(engine::WindowEvent::focus);
    time.advance(400ms);
  }
  time.advance(2s);
  settle();
  EXPECT_TRUE(sync->runs.empty()) << "signed out";

  auth->signIn("u1");
  settle();
  const size_t afterSignIn = sync->runs.size();
  const Instant firstFocus = time.now();
  for (int i = 0; i < 3; ++i) {
    windows->emit(engine::WindowEvent::focus);
    if (i < 2) time.advance(400ms);
  }
  // The last focus came at firstFocus + 800 ms, so 999 ms later the debounce has not fired, and 1
  // ms more makes it fire at firstFocus + 1800 ms.
  time.advance(999ms);
  EXPECT_EQ(sync->runs.size(), afterSignIn);
  time.advance(1ms);
  settle();
  ASSERT_EQ(sync->runs.size(), afterSignIn + 1);
  EXPECT_EQ(sync->runs.back(), firstFocus + 800ms + 1s);
}

}  // namespace
}  // namespace kelvara
