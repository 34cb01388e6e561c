/*
 * Checks how the timer engine rebuilds its state on first use from the stored timer_ keys. Each
 * test writes keys with writeKeys, rebuilds the app with restart(), and then brings the engine up
 * with comeUp(), which runs the restore to completion. The tests cover several cases: a running
 * period keeps its end instant, a period that ended while the program was closed is completed
 * quietly at its planned end, and an idle timer takes the current durations. Unreadable values
 * fall back or restore nothing. Results are read from the published TimerState, the session rows,
 * the persisted keys and the fakes for the bell, notifier and tray.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>
#include <string>
#include <functional>

#include "app/data/local/database_provider.h"
#include "app/data/repositories/repository_providers.h"
#include "app/features/timer/timer_background.h"
#include "app/features/timer/timer_engine.h"
#include "app/features/timer/timer_keys.h"
#include "app/features/timer/timer_rules.h"
#include "tests/support/timer_engine_fixture.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;
using testing::localInstant;

// The engine's first use reads the timer_ keys back.
class TimerRestore : public testing::TimerEngineTest {
 protected:
  // Each test starts with ringAndNotifyInEnglish applied, so the bell, notification and tray
  // records that expectNothingRang inspects belong to a known setup.
  void SetUp() override { ringAndNotifyInEnglish(); }
  // Makes the engine (its restore runs) and lets the restore finish.
  const TimerState& comeUp() {
    // Calling engine() alone only posts the restore, and settle() runs it. Without settle() the
    // returned state would be the built initial state, not the restored one.
    engine();
    settle();
    return timer();
  }
  // The order is relied on: tests rewrite entries by index, with 0 the phase, 2 the total seconds
  // and 6 the pending attribution. The stored count of 6 is never what comes up, because a running
  // restore reloads the count from the store.
  SettingsEntries runningKeys(Instant end, const std::string& sessionId) {
    return {{"timer_phase", "work"},          {"timer_status", "running"},
            {"timer_totalSeconds", "1500"},   {"timer_completedWorkCount", "6"},
            {"timer_activeSessionId", sessionId}, {"timer_activeTaskId", "todo-1"},
            {"timer_pendingAttributionSessionId", ""}, {"timer_endAt", formatTimerEndAt(end)}};
  }
  // A period that ended while the program was closed must leave no trace in the bell, the notifier
  // or any tray call mentioning a flash.
  void expectNothingRang() {
    EXPECT_TRUE(bell->rung.empty());
    EXPECT_TRUE(notifier->posted.empty());
    for (const auto& call : tray->calls) EXPECT_EQ(call.find("flash"), std::string::npos) << call;
  }
};

// A start issued in the same main-loop turn as the engine's first use (the first click after
// launch, a tray toggle) acts on the restored state with the stored durations.
TEST_F(TimerRestore, AStartBeforeTheRestoreHasFinishedActsOnTheRestoredState) {
  struct Expected {
    TimerPhase phase;
    std::string sessionType;
    int64_t totalSeconds;
    bool sameSession;  // the restored period's session runs on; no new one is opened
  };
  // keys receives the id of the session opened for the case, so the running case can name it as
  // the active session.
  struct Case {
    const char* name;
    std::function<SettingsEntries(const std::string& storedSession)> keys;
    Expected expected;
  };
  // The running case keeps its stored 1500 s even though work is now 30 minutes. The idle break
  // opens a new break of 420 s, which is 7 minutes. With nothing stored, Start uses the new 30
  // minutes, 1800 s.
  const std::vector<Case> cases{
      {"a running work period",
       [&](const std::string& id) { return runningKeys(time.now() + 10min, id); },
       {TimerPhase::work, "work", 1500, true}},
      {"an idle break phase",
       [](const std::string&) {
         return SettingsEntries{{"timer_phase", "rest"}, {"timer_status", "idle"}, {"timer_totalSeconds", "420"},
                                {"timer_remainingSeconds", "420"}, {"timer_completedWorkCount", "1"},
                                {"timer_activeSessionId", ""}, {"timer_endAt", ""}};
       },
       {TimerPhase::rest, "break", 420, false}},
      {"nothing stored, durations changed",
       [](const std::string&) { return SettingsEntries{}; },
       {TimerPhase::work, "work", 1800, false}},
  };
  // These durations differ from the stored 1500 s, so the running case proves that the stored
  // total wins over the setting.
  changeSettings([](AppSettings s) {
    s.workDuration = 30;
    s.breakDuration = 7;
    return s;
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forgetTimer();
    // A session is opened in every case. The idle cases ignore it, and it is counted in
    // sessionsBefore so that a new session shows up as exactly one more.
    const std::string stored = await(sessions().startSession(25, "todo-1", "work"));
    writeKeys(c.keys(stored));
    const int64_t sessionsBefore = sessionCount();
    restart();

    engine();  // the first use posts the restore; the settings start loading
    // The start is issued before settle(), so it is queued in the same turn as the posted restore
    // and must still see the restored state.
    detach(engine().start(), "start");
    settle();

    const TimerState& state = timer();
    EXPECT_EQ(state.status, TimerStatus::running);
    EXPECT_EQ(state.phase, c.expected.phase);
    EXPECT_EQ(state.totalSeconds, c.expected.totalSeconds);
    ASSERT_TRUE(state.activeSessionId);
    EXPECT_EQ(state.activeSessionId == stored, c.expected.sameSession);
    // Either the stored session runs on, or exactly one new session is opened. A start that opened
    // a session and then lost it to the restore would show as an extra row.
    EXPECT_EQ(sessionCount(), sessionsBefore + (c.expected.sameSession ? 0 : 1)) << "no session left behind";
    const auto running = session(*state.activeSessionId);
    ASSERT_TRUE(running);
    EXPECT_EQ(running->type, c.expected.sessionType);
    EXPECT_EQ(running->status, "running");
    if (!c.expected.sameSession) {
      // Only a newly opened session was created from the settings: 7 minutes times 60 is 420 and
      // 30 minutes is 1800.
      EXPECT_EQ(running->durationMinutes * 60, c.expected.totalSeconds);
    }
    // Back to idle for the next case.
    await(engine().abandon());
    settle();
  }
}

// A completed work row exists, but with no timer_ keys stored the engine keeps its built state
// with a count of 0 and writes nothing back.
TEST_F(TimerRestore, AFreshStoreKeepsTheBuiltStateAndDoesNotReloadTheCount) {
  completedWorkAt(time.now() - 2h);
  EXPECT_EQ(comeUp(), initialTimerState(AppSettings{}));
  EXPECT_EQ(key(settings_keys::kTimerPhase), std::nullopt) << "nothing persisted either";
}

// The session is opened and finished being written before its keys are stored, so the restore can
// find it by id.
TEST_F(TimerRestore, ARunningPeriodComesUpWithItsEndInstant) {
  const Instant end = time.now() + 10s;
  const std::string id = runUntilComplete(sessions().startSession(25, "todo-1", "work"));
  writeKeys(runningKeys(end, id));
  const TimerState& state = comeUp();
  EXPECT_EQ(state.status, TimerStatus::running);
  EXPECT_EQ(state.remainingSeconds, 10);
  EXPECT_EQ(state.totalSeconds, 1500);
  EXPECT_EQ(state.activeSessionId, id);
  EXPECT_EQ(state.activeTaskId, "todo-1");
  // The keys say 6, but the restore takes the count from the store, which holds no completed work.
  EXPECT_EQ(state.completedWorkCount, 0) << "reloaded from the store, which has no completed work";
  EXPECT_EQ(engine().endInstant(), end);
  EXPECT_EQ(activity->calls, std::vector<bool>{true});

  // The end is reached while the program is up, so this time it rings and posts, unlike the
  // restores that find the end already past.
  time.advance(10s);
  settle();
  EXPECT_EQ(timer().status, TimerStatus::idle);
  EXPECT_EQ(timer().pendingAttributionSessionId, id);
  EXPECT_EQ(notifier->posted.size(), 1u) << "an end seen live rings and posts";
}

// The period is 1500 s long. After 5 minutes running and 2 minutes closed, 1500 - 300 - 120 = 1080
// s remain, measured against the unchanged end instant.
TEST_F(TimerRestore, ARestartMidPeriodRunsOnToTheSameEnd) {
  engine();
  settle();
  runUntilComplete(engine().start());
  const std::string id = *timer().activeSessionId;
  const Instant end = *engine().endInstant();
  time.advance(5min);
  restart();
  time.advance(2min);  // the program was closed meanwhile
  const TimerState& state = comeUp();
  EXPECT_EQ(state.status, TimerStatus::running);
  EXPECT_EQ(state.remainingSeconds, 1080);
  EXPECT_EQ(state.activeSessionId, id);
  EXPECT_EQ(engine().endInstant(), end);
  // The restore reuses the running session rather than opening another.
  EXPECT_EQ(sessionCount(), 1);
  time.advance(1080s);
  settle();
  EXPECT_EQ(timer().status, TimerStatus::idle);
  EXPECT_EQ(session(id)->status, "completed");
}

TEST_F(TimerRestore, AWorkPeriodThatEndedWhileClosedIsCompletedQuietly) {
  engine();
  settle();
  runUntilComplete(engine().start());
  const std::string id = *timer().activeSessionId;
  restart();
  // The tray calls from the first run are dropped, so expectNothingRang judges only what the
  // restore does.
  tray->calls.clear();
  time.jump(3h);
  const TimerState& state = comeUp();
  EXPECT_EQ(state.status, TimerStatus::idle);
  EXPECT_EQ(state.phase, TimerPhase::rest);
  EXPECT_EQ(state.pendingAttributionSessionId, id);
  EXPECT_EQ(state.activeSessionId, std::nullopt);
  EXPECT_EQ(state.completedWorkCount, 1);
  EXPECT_EQ(session(id)->status, "completed");
  expectNothingRang();
  EXPECT_EQ(key(settings_keys::kTimerStatus), "idle");
  EXPECT_EQ(key(settings_keys::kTimerPendingAttributionSessionId), id);
  // A completed period leaves no timer behind on the fake clock.
  EXPECT_EQ(time.pendingTimers(), 0u);
}

// A period seen to end late, after the program was closed or the machine slept, ended when it
// was planned to: its session ends then (the day sheet shows its real span), and the cycle
// that picks the next break is that of the day it ended.
TEST_F(TimerRestore, APeriodSeenToEndLateEndsAtItsPlannedEnd) {
  // The three ways the program can notice a late end: a restart with stored keys, the background
  // toggle working on the stores without the engine, or a live tick that fires long after it was
  // due.
  enum class Path { restart, backgroundToggle, lateTick };
  struct Case {
    const char* name;
    Path path;
    Instant start;
    std::vector<Instant> earlier;  // work completed before it
    Instant seen;                  // when the program looks again
    TimerPhase next;
  };
  // The morning period runs for 5 minutes and is seen 7 min 55 s after its start, about 3 minutes
  // after its planned end. The evening period ends before midnight but is seen the next morning.
  const Instant morning = localInstant(2025, 3, 14, 7, 23, 8);
  const Instant evening = localInstant(2025, 3, 13, 22, 58);
  // Completed work earlier that evening, so the evening period's cycle is judged with these in it.
  // With an interval of 4 the expected break is short. Counted in the new day instead, the cycle
  // would be 0, which decideNextPhase turns into a long break.
  const std::vector<Instant> twoBefore{evening - 60min, evening - 30min};
  const Case cases[] = {
      {"restarted 8 minutes later", Path::restart, morning, {}, morning + 7min + 55s, TimerPhase::rest},
      {"restarted the next morning", Path::restart, evening, twoBefore, localInstant(2025, 3, 14, 7), TimerPhase::rest},
      {"toggled in the background later", Path::backgroundToggle, morning, {}, morning + 7min + 55s,
       TimerPhase::rest},
      {"toggled in the background the next morning", Path::backgroundToggle, evening, twoBefore,
       localInstant(2025, 3, 14, 7), TimerPhase::rest},
      {"a tick after the machine slept", Path::lateTick, morning, {}, morning + 7min + 55s, TimerPhase::rest},
      {"a tick the morning after", Path::lateTick, evening, twoBefore, localInstant(2025, 3, 14, 7),
       TimerPhase::rest},
  };
  changeSettings([](AppSettings s) {
    s.workDuration = 5;
    s.longBreakInterval = 4;
    return s;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    forgetTimer(true);
    restart();
    for (Instant at : c.earlier) completedWorkAt(at);
    const Instant plannedEnd = c.start + 5min;
    time.setNow(c.start);
    std::string id;
    // For the live path the engine itself starts the period. The clock then jumps to the moment it
    // is seen, and advance(0s) fires the overdue tick.
    if (c.path == Path::lateTick) {
      engine();
      settle();
      await(engine().start());
      id = timer().activeSessionId.value_or("");
      time.jump(c.seen - time.now());
      time.advance(0s);
      settle();
      EXPECT_EQ(timer().status, TimerStatus::idle);
      EXPECT_EQ(timer().phase, c.next);
    } else {
      id = await(sessions().startSession(5, "todo-1", "work"));
      SettingsEntries keys = runningKeys(plannedEnd, id);
      // Entry 2 is the total seconds, set to the 5-minute length of the session just opened.
      keys[2].second = "300";
      writeKeys(keys);
      restart();
      time.setNow(c.seen);
      if (c.path == Path::restart) {
        EXPECT_EQ(comeUp().status, TimerStatus::idle);
        EXPECT_EQ(timer().phase, c.next);
      } else {
        // This aliasing constructor has an empty owner, so the shared_ptr points at the fixture's
        // clock without ever deleting it.
        std::shared_ptr<Clock> clock(std::shared_ptr<void>(), &time);
        // The background toggle works only on the repositories and the clock, so its result is
        // checked in the stored keys rather than in an engine state.
        await(toggleTimerInBackground(container().read(pomodoroRepoProvider), container().read(settingsRepoProvider),
                                      clock));
        EXPECT_EQ(key(settings_keys::kTimerStatus), "idle");
        EXPECT_EQ(key(settings_keys::kTimerPhase), timerPhaseName(c.next));
      }
    }
    const auto ended = session(id);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->status, "completed");
    // As text, so that a failure reads as times.
    EXPECT_EQ(ended->endedAt ? formatTimerEndAt(*ended->endedAt) : "none", formatTimerEndAt(plannedEnd));
  }
}

// Entry 0 turns the period into a short break, entry 2 sets its 300 s, and entry 6 stores a stale
// pending attribution. The break ended 1 s before the restore.
TEST_F(TimerRestore, ABreakThatEndedWhileClosedRaisesTheBreakCounter) {
  const std::string id = runUntilComplete(sessions().startSession(5, std::nullopt, "break"));
  SettingsEntries keys = runningKeys(time.now() - 1s, id);
  keys[0].second = "rest";
  keys[2].second = "300";
  keys[6].second = "older";
  writeKeys(keys);
  const TimerState& state = comeUp();
  EXPECT_EQ(state.status, TimerStatus::idle);
  EXPECT_EQ(state.phase, TimerPhase::work);
  EXPECT_EQ(state.breakEndedTick, 1);
  // A finished break clears the stale pending attribution instead of carrying it on, and raises
  // breakEndedTick to 1 while the phase returns to work.
  EXPECT_EQ(state.pendingAttributionSessionId, std::nullopt);
  EXPECT_EQ(state.activeTaskId, "todo-1");
  EXPECT_EQ(session(id)->status, "completed");
  expectNothingRang();
}

TEST_F(TimerRestore, APausedPeriodWithoutItsSecondsLeftHasTheWholePeriod) {
  // Without timer_remainingSeconds, a paused period takes its whole stored total of 900 s, and
  // with no end instant it does not count down.
  writeKeys({{"timer_phase", "longRest"}, {"timer_status", "paused"}, {"timer_totalSeconds", "900"}});
  const TimerState& state = comeUp();
  EXPECT_EQ(state.status, TimerStatus::paused);
  EXPECT_EQ(state.phase, TimerPhase::longRest);
  EXPECT_EQ(state.remainingSeconds, 900);
  EXPECT_EQ(engine().endInstant(), std::nullopt);
  EXPECT_EQ(tray->calls.back(), "break 0");
}

// Work set to 50 minutes over a stored idle 25:00: whether the setting changed while the timer
// was up (the re-timing is stored) or while the program was closed, a restart shows 50:00 and
// Start runs 50 minutes.
TEST_F(TimerRestore, AnIdleTimerAfterARestartShowsAndRunsTheCurrentSetting) {
  // On the true pass the engine is up when the setting changes and must re-time and store 3000 s.
  // On the false pass the stored keys still say 1500 s, and the restore alone must apply the 50
  // minutes.
  for (const bool changedWhileUp : {true, false}) {
    SCOPED_TRACE(changedWhileUp ? "changed while the timer was up" : "changed while closed");
    changeSettings([](AppSettings s) {
      s.workDuration = 25;
      return s;
    });
    writeKeys({{"timer_phase", "work"}, {"timer_status", "idle"}, {"timer_totalSeconds", "1500"},
               {"timer_remainingSeconds", "1500"}, {"timer_activeSessionId", ""}});
    if (changedWhileUp) {
      EXPECT_EQ(comeUp().totalSeconds, 1500);
    }
    changeSettings([](AppSettings s) {
      s.workDuration = 50;
      return s;
    });
    // The settings change is delivered to the running engine only when the loop is drained.
    settle();
    if (changedWhileUp) {
      EXPECT_EQ(timer().remainingSeconds, 3000);
      EXPECT_EQ(key(settings_keys::kTimerTotalSeconds), "3000");
      EXPECT_EQ(key(settings_keys::kTimerRemainingSeconds), "3000");
    }
    restart();
    const TimerState& state = comeUp();
    EXPECT_EQ(state.status, TimerStatus::idle);
    EXPECT_EQ(state.totalSeconds, 3000);
    EXPECT_EQ(state.remainingSeconds, 3000);

    await(engine().start());
    ASSERT_TRUE(timer().activeSessionId);
    EXPECT_EQ(timer().totalSeconds, 3000);
    EXPECT_EQ(session(*timer().activeSessionId)->durationMinutes, 50);
    // Abandon and restart leave the next pass starting from an idle engine.
    await(engine().abandon());
    settle();
    restart();
  }
}

TEST_F(TimerRestore, MalformedNumbersFallBackAndAnUnreadableEndRestoresNothing) {
  // The total "abc" cannot be read, so it falls back to the default work length of 1500 s. The
  // other keys are still taken, including the pending attribution.
  writeKeys({{"timer_phase", "work"}, {"timer_status", "idle"}, {"timer_totalSeconds", "abc"},
             {"timer_activeSessionId", ""}, {"timer_pendingAttributionSessionId", "s-7"}});
  {
    const TimerState& state = comeUp();
    EXPECT_EQ(state.totalSeconds, 1500);
    EXPECT_EQ(state.activeSessionId, std::nullopt);
    EXPECT_EQ(state.pendingAttributionSessionId, "s-7");
  }
  restart();
  completedWorkAt(time.now() - 2h);
  // A running status whose end cannot be read restores nothing at all. Even the completed work
  // written just above is not reloaded into the count.
  writeKeys({{"timer_phase", "work"}, {"timer_status", "running"}, {"timer_endAt", "later"}});
  EXPECT_EQ(comeUp(), initialTimerState(AppSettings{})) << "nothing published, the count not reloaded";
}

}  // namespace
}  // namespace kelvara
