/*
 * Exercises TimerEngine through the shared fixture, which supplies a fake clock, fakes for the
 * bell, notifier, tray and activity hook, and a store that tests read back with session(),
 * sessionCount() and key(). time.advance moves the clock and fires the due ticks, while time.jump
 * moves it with no tick, as a suspend or a clock change would. Each action is awaited, and
 * settle() lets the store writes and state changes that follow it finish before anything is
 * checked. Tests cover a period running to its end, pausing and resuming, breaks, abandoning,
 * changing the work length, failing stores and hooks, overlapping actions, notification texts and
 * disposal.
 */
#include "app/features/timer/timer_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/base/run_loop.h"
#include "app/data/local/database_provider.h"
#include "app/features/timer/timer_keys.h"
#include "tests/support/timer_engine_fixture.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;
using testing::localInstant;

class TimerEngineRun : public testing::TimerEngineTest {
 protected:
  // Settings loaded, the engine made and its restore done.
  void SetUp() override {
    // The two bells get different names so each test can tell whether a work end or a break end
    // rang.
    ringAndNotifyInEnglish();
    changeSettings([](AppSettings s) {
      s.workBellSound = "chime";
      s.breakBellSound = "big_bell";
      return s;
    });
    engine();
    settle();
    // Drops the tray calls made while the engine restored itself, so each test sees only the calls
    // its own actions caused.
    tray->calls.clear();
  }

  std::string runningSessionId() {
    // Fails the test when no session is open; the empty id then makes the later lookups fail
    // instead of crashing.
    EXPECT_TRUE(timer().activeSessionId);
    return timer().activeSessionId.value_or("");
  }
};

TEST_F(TimerEngineRun, AWorkPeriodRunsToItsEnd) {
  // 25:00 is the default work length of 1500 s. It still reads 25:00 right after start because no
  // second has passed yet.
  EXPECT_EQ(timer().displayTime(), "25:00");
  await(engine().start());
  const std::string id = runningSessionId();
  EXPECT_EQ(timer().status, TimerStatus::running);
  EXPECT_EQ(timer().displayTime(), "25:00");
  EXPECT_EQ(session(id)->status, "running");
  EXPECT_EQ(session(id)->type, "work");
  EXPECT_EQ(session(id)->durationMinutes, 25);
  // The end instant is the start time plus the full period, and kTimerEndAt stores it in the
  // formatTimerEndAt form that a later restore parses back.
  EXPECT_EQ(engine().endInstant(), time.now() + 25min);
  EXPECT_EQ(key(settings_keys::kTimerStatus), "running");
  EXPECT_EQ(key(settings_keys::kTimerEndAt), formatTimerEndAt(time.now() + 25min));

  // 1499 of the 1500 seconds have passed, leaving one second, so no bell has rung yet.
  time.advance(1499s);
  EXPECT_EQ(timer().displayTime(), "00:01");
  EXPECT_EQ(timer().status, TimerStatus::running);
  EXPECT_TRUE(bell->rung.empty());

  // The last second reaches the end. settle() lets the completion's store writes finish before the
  // state is read.
  time.advance(1s);
  settle();
  EXPECT_EQ(timer().status, TimerStatus::idle);
  // The work period is followed by an idle short break of 300 s, which is the default break
  // length. The finished session waits in pendingAttributionSessionId, and the work bell "chime"
  // rings once.
  EXPECT_EQ(timer().phase, TimerPhase::rest);
  EXPECT_EQ(timer().totalSeconds, 300);
  EXPECT_EQ(timer().displayTime(), "05:00");
  EXPECT_EQ(timer().activeSessionId, std::nullopt);
  EXPECT_EQ(timer().pendingAttributionSessionId, id);
  EXPECT_EQ(timer().completedWorkCount, 1);
  EXPECT_EQ(timer().breakEndedTick, 0);
  EXPECT_EQ(session(id)->status, "completed");
  EXPECT_EQ(bell->rung, std::vector<std::string>{"chime"});
  EXPECT_EQ(notifier->posted,
            (std::vector<std::pair<std::string, std::string>>{{"Tomato's ripe! 🍅", "Time for a break"}}));
  // The activity hook is told true when the period starts and false when it ends.
  EXPECT_EQ(activity->calls, (std::vector<bool>{true, false}));
  EXPECT_EQ(key(settings_keys::kTimerStatus), "idle");
  EXPECT_EQ(key(settings_keys::kTimerPhase), "rest");
  EXPECT_EQ(key(settings_keys::kTimerPendingAttributionSessionId), id);
  // An idle timer stores its seconds left, where a running one stores its end instant instead.
  EXPECT_EQ(key(settings_keys::kTimerRemainingSeconds), "300");

  // The flash shows first; when it ends the tray shows the state of that moment.
  ASSERT_TRUE(tray->flashPending());
  // take() hands over the tray calls so far, so the second take() below sees only what happened
  // after the flash.
  const auto calls = tray->take();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "flash work"), calls.end());
  EXPECT_EQ(calls.back(), "idle");
  tray->finishFlash();
  EXPECT_EQ(tray->take(), std::vector<std::string>{"idle"});
  EXPECT_EQ(time.pendingTimers(), 0u) << "no tick is left once the period ended";
}

TEST_F(TimerEngineRun, TheTrayFollowsEveryPublishedState) {
  await(engine().start());
  // The tray shows the share of the period already gone: 0 at the start, then 750 of 1500 seconds
  // gives 0.5.
  EXPECT_EQ(tray->take(), std::vector<std::string>{"work 0"});
  time.advance(750s);
  const auto calls = tray->take();
  // Each tick publishes a state, so 750 advanced seconds give 750 tray updates.
  ASSERT_EQ(calls.size(), 750u) << "one picture update per published second";
  EXPECT_EQ(calls.back(), "work 0.5");
  await(engine().pause());
  EXPECT_EQ(tray->take(), std::vector<std::string>{"work 0.5"});
  await(engine().abandon());
  EXPECT_EQ(tray->take(), std::vector<std::string>{"idle"});
}

TEST_F(TimerEngineRun, PauseKeepsTheSecondsLeftAndResumeRunsOnInTheSameSession) {
  await(engine().start());
  const std::string id = runningSessionId();
  // Ten minutes into a 25-minute period leaves 900 s. Pausing cancels the tick, so there is no end
  // instant and no pending timer.
  time.advance(10min);
  await(engine().pause());
  EXPECT_EQ(timer().status, TimerStatus::paused);
  EXPECT_EQ(timer().remainingSeconds, 900);
  EXPECT_EQ(engine().endInstant(), std::nullopt);
  EXPECT_EQ(time.pendingTimers(), 0u);
  EXPECT_EQ(session(id)->status, "running") << "a paused session stays open";
  EXPECT_EQ(key(settings_keys::kTimerStatus), "paused");
  EXPECT_EQ(key(settings_keys::kTimerRemainingSeconds), "900");

  // An hour spent paused leaves the seconds left unchanged.
  time.advance(1h);
  EXPECT_EQ(timer().remainingSeconds, 900);

  await(engine().start());  // start while paused resumes
  EXPECT_EQ(timer().status, TimerStatus::running);
  EXPECT_EQ(timer().activeSessionId, id);
  EXPECT_EQ(sessionCount(), 1);
  // Resuming sets a new end instant, 900 s from the moment of the resume.
  EXPECT_EQ(engine().endInstant(), time.now() + 900s);
  EXPECT_EQ(key(settings_keys::kTimerEndAt), formatTimerEndAt(time.now() + 900s));

  await(engine().start());  // start while running does nothing
  EXPECT_EQ(sessionCount(), 1);

  time.advance(900s);
  settle();
  EXPECT_EQ(timer().status, TimerStatus::idle);
  EXPECT_EQ(timer().pendingAttributionSessionId, id);
  // Pause and resume each report to the activity hook, which gives two true/false pairs.
  EXPECT_EQ(activity->calls, (std::vector<bool>{true, false, true, false}));
}

TEST_F(TimerEngineRun, PauseAfterTheEndCompletesInstead) {
  await(engine().start());
  const std::string id = runningSessionId();
  // The clock passes the end with no tick firing, so only the pause itself can notice that the
  // period has run out.
  time.jump(26min);  // no tick came (a suspend, say)
  await(engine().pause());
  settle();
  EXPECT_EQ(timer().status, TimerStatus::idle);
  EXPECT_EQ(timer().phase, TimerPhase::rest);
  EXPECT_EQ(timer().pendingAttributionSessionId, id);
  EXPECT_EQ(session(id)->status, "completed");
}

TEST_F(TimerEngineRun, TheRemainingTimeFollowsTheWallClock) {
  await(engine().start());
  time.advance(5s);
  // 1500 − 5 = 1495.
  EXPECT_EQ(timer().remainingSeconds, 1495);
  time.jump(10min);
  time.advance(1s);
  // The seconds left are measured against the end instant: 1500 − 5 − 600 − 1 = 894.
  EXPECT_EQ(timer().remainingSeconds, 894);
  // The clock set back: the seconds left grow by as much.
  time.jump(-2min);
  await(engine().pause());
  // Setting the clock back two minutes adds 120 s: 894 + 120 = 1014. The pause then freezes that
  // value.
  EXPECT_EQ(timer().remainingSeconds, 1014);
  await(engine().resume());
  // Past the end: the next tick completes the period.
  time.jump(30min);
  time.advance(1s);
  settle();
  EXPECT_EQ(timer().status, TimerStatus::idle);
  EXPECT_EQ(timer().completedWorkCount, 1);
}

TEST_F(TimerEngineRun, ABreakEndsInAnIdleWorkPhaseAndRaisesTheBreakCounter) {
  // restAgain starts a break from the idle work phase; its session is stored as type "break"
  // lasting 5 minutes.
  await(engine().restAgain());
  const std::string id = runningSessionId();
  EXPECT_EQ(timer().phase, TimerPhase::rest);
  EXPECT_EQ(session(id)->type, "break");
  EXPECT_EQ(session(id)->durationMinutes, 5);
  time.advance(5min);
  settle();
  EXPECT_EQ(timer().status, TimerStatus::idle);
  EXPECT_EQ(timer().phase, TimerPhase::work);
  EXPECT_EQ(timer().displayTime(), "25:00");
  EXPECT_EQ(timer().pendingAttributionSessionId, std::nullopt);
  // A break that ends raises breakEndedTick, sets no pending attribution, leaves the work count
  // alone and rings the break bell "big_bell".
  EXPECT_EQ(timer().breakEndedTick, 1);
  EXPECT_EQ(timer().completedWorkCount, 0);
  EXPECT_EQ(bell->rung, std::vector<std::string>{"big_bell"});
  EXPECT_EQ(notifier->posted,
            (std::vector<std::pair<std::string, std::string>>{{"Break's over", "Start your next pomodoro!"}}));
  EXPECT_EQ(tray->take().front(), "break 0");
}

TEST_F(TimerEngineRun, RestAgainStartsAShortBreakOnlyFromIdle) {
  await(engine().restAgain());
  EXPECT_EQ(timer().phase, TimerPhase::rest);
  EXPECT_EQ(timer().totalSeconds, 300);
  // A second restAgain while the break runs opens no new session.
  await(engine().restAgain());  // running: nothing
  EXPECT_EQ(sessionCount(), 1);
}

TEST_F(TimerEngineRun, AbandonReturnsToIdleWork) {
  // A paused work period: the session is abandoned, the count unchanged.
  await(engine().start());
  const std::string work = runningSessionId();
  time.advance(3min);
  await(engine().pause());
  await(engine().abandon());
  EXPECT_EQ(timer().status, TimerStatus::idle);
  EXPECT_EQ(timer().phase, TimerPhase::work);
  // Abandoning resets the timer to the full work length and leaves the completed count at 0.
  EXPECT_EQ(timer().remainingSeconds, 1500);
  EXPECT_EQ(timer().activeSessionId, std::nullopt);
  EXPECT_EQ(timer().completedWorkCount, 0);
  EXPECT_EQ(session(work)->status, "abandoned");
  EXPECT_EQ(key(settings_keys::kTimerStatus), "idle");
  // A missing session id is stored as an empty string.
  EXPECT_EQ(key(settings_keys::kTimerActiveSessionId), "");

  // A running break: its session is abandoned too.
  await(engine().restAgain());
  const std::string rest = runningSessionId();
  await(engine().abandon());
  EXPECT_EQ(session(rest)->status, "abandoned");
  EXPECT_EQ(timer().phase, TimerPhase::work);

  // An idle break that never started writes nothing.
  time.advance(1s);
  await(engine().start());
  time.advance(25min);
  settle();
  ASSERT_EQ(timer().phase, TimerPhase::rest);
  // The rows are counted once the work period has ended in an idle break, so that abandoning the
  // break can be shown to write no row.
  const int64_t rows = sessionCount();
  await(engine().abandon());
  EXPECT_EQ(sessionCount(), rows);
  EXPECT_EQ(timer().phase, TimerPhase::work);
  EXPECT_TRUE(timer().pendingAttributionSessionId) << "the pending attribution stays";
}

TEST_F(TimerEngineRun, AbandonPendingMarksTheFinishedSessionAbandoned) {
  await(engine().start());
  const std::string id = runningSessionId();
  time.advance(25min);
  settle();
  ASSERT_EQ(timer().pendingAttributionSessionId, id);
  // abandonPending marks the finished session abandoned and clears the pending id, both in memory
  // and in the stored key.
  await(engine().abandonPending(id));
  EXPECT_EQ(timer().pendingAttributionSessionId, std::nullopt);
  EXPECT_EQ(session(id)->status, "abandoned");
  EXPECT_EQ(key(settings_keys::kTimerPendingAttributionSessionId), "");
}

TEST_F(TimerEngineRun, WorkDurationChangesReachAnIdleTimerOnly) {
  changeSettings([](AppSettings s) {
    s.workDuration = 50;
    return s;
  });
  // An idle timer shows the new length at once: 50 minutes is 50:00.
  EXPECT_EQ(timer().displayTime(), "50:00");

  await(engine().start());
  time.advance(1s);
  changeSettings([](AppSettings s) {
    s.workDuration = 10;
    return s;
  });
  // A running period keeps its 3000 s total, and one second in there are 2999 s left.
  EXPECT_EQ(timer().totalSeconds, 3000);
  EXPECT_EQ(timer().remainingSeconds, 2999);
  await(engine().pause());
  changeSettings([](AppSettings s) {
    s.workDuration = 15;
    return s;
  });
  // A paused period also keeps its total; only the idle timer after abandon takes the 15-minute
  // length.
  EXPECT_EQ(timer().totalSeconds, 3000);
  await(engine().abandon());
  EXPECT_EQ(timer().displayTime(), "15:00") << "the next period takes the new length";

  // Other settings leave the displayed time alone.
  changeSettings([](AppSettings s) {
    s.bellSoundEnabled = false;
    return s;
  });
  EXPECT_EQ(timer().displayTime(), "15:00");
}

TEST_F(TimerEngineRun, StoreFailuresOfStartLeaveTheTimerIdle) {
  std::shared_ptr<AppDatabase> db = container().read(dbProvider);
  // The temporary trigger makes every insert into pomodoro_sessions fail, so neither start nor
  // restAgain can open a session. Both throw and the timer stays idle.
  await(
      db->execute("CREATE TEMP TRIGGER no_sessions BEFORE INSERT ON pomodoro_sessions "
                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
  EXPECT_ANY_THROW(await(engine().start()));
  EXPECT_EQ(timer().status, TimerStatus::idle);
  EXPECT_ANY_THROW(await(engine().restAgain()));
  EXPECT_EQ(timer().status, TimerStatus::idle);
  // Once the trigger is dropped, start works again, which shows that the failures left no state
  // behind.
  await(db->execute("DROP TRIGGER no_sessions"));
  await(engine().start());
  EXPECT_EQ(timer().status, TimerStatus::running);
}

TEST_F(TimerEngineRun, ASecondStartWhileTheFirstWaitsForItsSessionIsRefused) {
  bool firstDone = false;
  // The first start runs detached and is still waiting on its session insert when the second start
  // and restAgain arrive. Both are refused, so there is one row and the phase stays work.
  detach([](TimerEngine& e, bool& done) -> Task<void> {
    co_await e.start();
    done = true;
  }(engine(), firstDone));
  await(engine().start());
  await(engine().restAgain());
  settle();
  EXPECT_TRUE(firstDone);
  EXPECT_EQ(sessionCount(), 1);
  EXPECT_EQ(timer().status, TimerStatus::running);
  EXPECT_EQ(timer().phase, TimerPhase::work);
}

TEST_F(TimerEngineRun, SyncCompletedCountReadsTheStore) {
  // The two sessions fall on different days and both are counted.
  completedWorkAt(localInstant(2025, 3, 10, 9, 0, 0));
  completedWorkAt(localInstant(2025, 3, 11, 9, 0, 0));
  await(engine().syncCompletedCountFromDb());
  EXPECT_EQ(timer().completedWorkCount, 2);
  EXPECT_EQ(key(settings_keys::kTimerCompletedWorkCount), "2");
}

// While a finished period waits for the store, the state still reads "running": pressing
// pause, start or abandon then must neither complete the period twice nor abandon the
// session the completion hands out for attribution.
TEST_F(TimerEngineRun, ActionsWhileAPeriodEndIsUnderWayWaitForItsNextState) {
  await(engine().start());
  const std::string id = runningSessionId();
  // Stops one second before the end, so the final second can be advanced while the store is held.
  time.advance(25min - 1s);
  std::shared_ptr<AppDatabase> db = container().read(dbProvider);
  std::atomic<bool> release{false};
  // Blocks the store's worker thread until release is set, so the writes the completion makes
  // queue behind it. The flag is atomic because it is read on that other thread.
  auto holdWorker = [&release](Connection&) {
    while (!release) std::this_thread::sleep_for(1ms);
  };
  detach(db->run(holdWorker), "hold the worker");
  time.advance(1s);  // the end: its store writes queue behind the held worker
  // These run while the state still reads running. drainMainLoop lets each one reach the point
  // where it waits.
  detach(engine().pause(), "pause");
  detach(engine().start(), "start");
  detach(engine().abandon(), "abandon");
  drainMainLoop();
  // Two more seconds pass while the store is held, before it is let go.
  time.advance(2s);
  release = true;
  settle();
  time.advance(5s);
  settle();
  // The bell and the notification each came once, and the session kept its completed status, so
  // the period was not completed twice and not abandoned.
  EXPECT_EQ(bell->rung.size(), 1u);
  EXPECT_EQ(notifier->posted.size(), 1u);
  EXPECT_EQ(session(id)->status, "completed");
  EXPECT_EQ(sessionCount(), 1);
  EXPECT_EQ(timer().status, TimerStatus::idle);
  EXPECT_EQ(timer().phase, TimerPhase::rest);
  EXPECT_EQ(timer().pendingAttributionSessionId, id);
  EXPECT_EQ(time.pendingTimers(), 0u);
}

// ---- Whatever fails at the end of a period, the timer leaves "running". ----

TEST_F(TimerEngineRun, AFailingNotifierAndBellDoNotStopTheCompletion) {
  // The failing fakes still record their call, and the completion goes on past their failures.
  notifier->fail = true;
  bell->fail = true;
  await(engine().start());
  const std::string id = runningSessionId();
  time.advance(25min);
  settle();
  EXPECT_EQ(notifier->posted.size(), 1u);
  EXPECT_EQ(bell->rung.size(), 1u);
  EXPECT_EQ(timer().status, TimerStatus::idle);
  EXPECT_EQ(timer().pendingAttributionSessionId, id);
  EXPECT_EQ(session(id)->status, "completed");
  EXPECT_EQ(key(settings_keys::kTimerStatus), "idle");
}

TEST_F(TimerEngineRun, AFailingStoreAtTheEndStillEndsThePeriod) {
  await(engine().start());
  const std::string id = runningSessionId();
  std::shared_ptr<AppDatabase> db = container().read(dbProvider);
  // One trigger makes the update that completes the session fail, and the other makes the settings
  // writes fail, so every write the completion makes fails.
  await(
      db->execute("CREATE TEMP TRIGGER no_updates BEFORE UPDATE ON pomodoro_sessions "
                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
  await(
      db->execute("CREATE TEMP TRIGGER no_keys BEFORE INSERT ON settings "
                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
  time.advance(25min);
  settle();
  EXPECT_EQ(timer().status, TimerStatus::idle);
  EXPECT_NE(timer().phase, TimerPhase::work);
  EXPECT_EQ(timer().pendingAttributionSessionId, id) << "the attribution can still be recorded";
  // In memory the period has ended, but the store still holds the running session and the running
  // status.
  EXPECT_EQ(session(id)->status, "running");
  EXPECT_EQ(key(settings_keys::kTimerStatus), "running") << "nothing persisted, nothing raised";
  EXPECT_EQ(time.pendingTimers(), 0u);
}

TEST_F(TimerEngineRun, AnUnknownStoredLanguageStillPostsItsNotification) {
  changeSettings([](AppSettings s) {
    // "fr" is not one of the known languages; the workCompleteTitle set here is what the
    // notification posts as its title.
    s.locale = "fr";
    s.workCompleteTitle = "Done";
    return s;
  });
  await(engine().start());
  time.advance(25min);
  settle();
  EXPECT_EQ(timer().status, TimerStatus::idle);
  ASSERT_EQ(notifier->posted.size(), 1u);
  EXPECT_EQ(notifier->posted[0].first, "Done");
}

TEST_F(TimerEngineRun, ChineseTextsFollowTheLanguageAndTheForegroundModePostsNothing) {
  changeSettings([](AppSettings s) {
    s.locale = "zh";
    return s;
  });
  await(engine().start());
  time.advance(25min);
  settle();
  EXPECT_EQ(notifier->posted, (std::vector<std::pair<std::string, std::string>>{{"番茄成熟了 🍅", "休息一下吧"}}));

  changeSettings([](AppSettings s) {
    // Work ends now post nothing, while break ends still post through the system because split
    // mode gives the break its own setting.
    s.pomodoroNotifyMode = "foreground";
    s.splitNotifyMode = true;
    s.breakNotifyMode = "system";
    return s;
  });
  await(engine().abandonPending(*timer().pendingAttributionSessionId));
  // This start runs the break chosen at the end of the work period, and its end posts the second
  // notification. The next work end posts nothing.
  await(engine().start());  // the break decided at the end of the work period
  time.advance(5min);
  settle();
  await(engine().start());
  time.advance(25min);
  settle();
  EXPECT_EQ(notifier->posted, (std::vector<std::pair<std::string, std::string>>{{"番茄成熟了 🍅", "休息一下吧"},
                                                                                {"休息结束", "开始下一个番茄吧！"}}));
}

TEST_F(TimerEngineRun, DisposingTheContainerStopsTheTickAndTellsTheActivityHook) {
  await(engine().start());
  // restart() disposes the container while the period runs. The hook hears false and no tick is
  // left pending.
  restart();
  EXPECT_EQ(activity->calls, (std::vector<bool>{true, false}));
  EXPECT_EQ(time.pendingTimers(), 0u);
}

}  // namespace
}  // namespace kelvara
