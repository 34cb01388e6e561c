/*
 * Tests toggleTimerInBackground and cancelTimerInBackground, which change the stored timer keys
 * and the session rows through the pomodoro and settings repositories without an engine. A toggle
 * from an idle status starts a new session for the current phase. A running timer with a second or
 * more left pauses. A paused timer resumes. A running timer with less than a second left finishes
 * its period and moves to the next phase. Cancel abandons the session and resets the timer to an
 * idle work phase, and any failure is rethrown to the caller.
 */
#include "app/features/timer/timer_background.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/data/local/database_provider.h"
#include "app/data/repositories/repository_providers.h"
#include "app/features/timer/timer_keys.h"
#include "app/features/timer/timer_providers.h"
#include "tests/support/timer_engine_fixture.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;
using testing::localInstant;

// The background operations work on the keys and the session rows; no engine is made.
class TimerBackground : public testing::TimerEngineTest {
 protected:
  void toggle() {
    // The aliasing constructor with an empty owner points at the fixture's time without owning it,
    // so nothing is deleted when the last copy goes.
    std::shared_ptr<Clock> clock(std::shared_ptr<void>(), &time);
    await(toggleTimerInBackground(container().read(pomodoroRepoProvider), container().read(settingsRepoProvider),
                                  clock));
  }
  void cancel() {
    await(cancelTimerInBackground(container().read(pomodoroRepoProvider), container().read(settingsRepoProvider)));
  }
  // Each test must end without the timer provider having been created.
  void TearDown() override { EXPECT_FALSE(container().exists(timerProvider)); }
};

TEST_F(TimerBackground, IdleStartsTheCurrentPhaseInANewSession) {
  writeKeys({{"timer_phase", "work"}, {"timer_status", "idle"}, {"timer_activeTaskId", "todo-1"}});
  toggle();
  // A missing key reads as empty, so the assertion stops the test before the lookups below.
  const std::string id = key(settings_keys::kTimerActiveSessionId).value_or("");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(session(id)->status, "running");
  EXPECT_EQ(session(id)->taskId, "todo-1");
  EXPECT_EQ(session(id)->durationMinutes, 25);
  EXPECT_EQ(key(settings_keys::kTimerStatus), "running");
  // 25 minutes of default work × 60 gives 1500 seconds.
  EXPECT_EQ(key(settings_keys::kTimerTotalSeconds), "1500");
  EXPECT_EQ(key(settings_keys::kTimerEndAt), formatTimerEndAt(time.now() + 25min));

  // Nothing stored at all: an idle work phase too.
  restart();
  // With the database file removed, no key is stored, and the toggle still starts an idle work
  // phase.
  std::filesystem::remove(dir.file("kelvara_db.sqlite"));
  toggle();
  EXPECT_EQ(key(settings_keys::kTimerStatus), "running");
  EXPECT_EQ(sessionCount(), 1);
}

TEST_F(TimerBackground, RunningWithTimeLeftPauses) {
  // 10.9 seconds are left, so the timer pauses, and the stored remaining time drops the fraction:
  // "10".
  writeKeys({{"timer_phase", "work"}, {"timer_status", "running"},
             {"timer_endAt", formatTimerEndAt(time.now() + 10s + 900ms)}});
  toggle();
  EXPECT_EQ(key(settings_keys::kTimerStatus), "paused");
  EXPECT_EQ(key(settings_keys::kTimerRemainingSeconds), "10");
}

TEST_F(TimerBackground, PausedResumesFromItsSecondsLeft) {
  writeKeys({{"timer_phase", "rest"}, {"timer_status", "paused"}, {"timer_remainingSeconds", "120"}});
  toggle();
  EXPECT_EQ(key(settings_keys::kTimerStatus), "running");
  EXPECT_EQ(key(settings_keys::kTimerEndAt), formatTimerEndAt(time.now() + 120s));

  // The remaining seconds cannot be parsed, so the resumed break runs its full 5 minutes.
  writeKeys({{"timer_phase", "rest"}, {"timer_status", "paused"}, {"timer_remainingSeconds", "?"}});
  toggle();
  EXPECT_EQ(key(settings_keys::kTimerEndAt), formatTimerEndAt(time.now() + 5min)) << "the whole break";
}

TEST_F(TimerBackground, RunningWithLessThanASecondLeftFinishesTheWorkPeriod) {
  // Four in one cycle with an older, separate one first: the list must be read oldest first.
  completedWorkAt(localInstant(2025, 3, 14, 6, 0));
  completedWorkAt(localInstant(2025, 3, 14, 8, 30));
  completedWorkAt(localInstant(2025, 3, 14, 9, 0));
  completedWorkAt(localInstant(2025, 3, 14, 9, 30));
  time.setNow(localInstant(2025, 3, 14, 9, 55));
  const std::string id = await(sessions().startSession(25, std::nullopt, "work"));
  // The end is 900 ms away, which is less than a second, so the toggle finishes the work period
  // instead of pausing it.
  time.setNow(localInstant(2025, 3, 14, 10, 20));
  writeKeys({{"timer_phase", "work"}, {"timer_status", "running"}, {"timer_completedWorkCount", "4"},
             {"timer_activeSessionId", id}, {"timer_pendingAttributionSessionId", ""},
             {"timer_endAt", formatTimerEndAt(time.now() + 900ms)}});
  toggle();
  EXPECT_EQ(session(id)->status, "completed");
  // The work count goes from 4 to 5, the phase becomes a long break of 900 seconds (15 minutes),
  // and the finished session becomes the one pending attribution.
  EXPECT_EQ(key(settings_keys::kTimerPhase), "longRest");
  EXPECT_EQ(key(settings_keys::kTimerStatus), "idle");
  EXPECT_EQ(key(settings_keys::kTimerTotalSeconds), "900");
  EXPECT_EQ(key(settings_keys::kTimerCompletedWorkCount), "5");
  EXPECT_EQ(key(settings_keys::kTimerActiveSessionId), "");
  EXPECT_EQ(key(settings_keys::kTimerPendingAttributionSessionId), id);
}

TEST_F(TimerBackground, AFinishedBreakLeadsToWork) {
  const std::string id = await(sessions().startSession(5, std::nullopt, "break"));
  writeKeys({{"timer_phase", "rest"}, {"timer_status", "running"}, {"timer_completedWorkCount", "2"},
             {"timer_activeSessionId", id}, {"timer_pendingAttributionSessionId", "s-old"},
             {"timer_endAt", "not a time"}});
  toggle();
  EXPECT_EQ(session(id)->status, "completed");
  EXPECT_EQ(key(settings_keys::kTimerPhase), "work");
  EXPECT_EQ(key(settings_keys::kTimerTotalSeconds), "1500");
  EXPECT_EQ(key(settings_keys::kTimerCompletedWorkCount), "2");
  // The finished break keeps the work count at 2, starts 1500 seconds of work and clears the old
  // pending attribution.
  EXPECT_EQ(key(settings_keys::kTimerPendingAttributionSessionId), "");
}

TEST_F(TimerBackground, CancelAbandonsTheSessionAndKeepsThePendingAttribution) {
  changeSettings([](AppSettings s) {
    // 40 minutes × 60 gives the 2400 seconds that are expected below for both the total and the
    // remaining time.
    s.workDuration = 40;
    return s;
  });
  const std::string id = await(sessions().startSession(5, std::nullopt, "break"));
  writeKeys({{"timer_phase", "rest"}, {"timer_status", "running"}, {"timer_activeSessionId", id},
             {"timer_activeTaskId", "todo-1"}, {"timer_completedWorkCount", "3"},
             {"timer_pendingAttributionSessionId", "s-9"}});
  cancel();
  EXPECT_EQ(session(id)->status, "abandoned");
  EXPECT_EQ(key(settings_keys::kTimerPhase), "work");
  EXPECT_EQ(key(settings_keys::kTimerStatus), "idle");
  EXPECT_EQ(key(settings_keys::kTimerTotalSeconds), "2400");
  EXPECT_EQ(key(settings_keys::kTimerRemainingSeconds), "2400");
  EXPECT_EQ(key(settings_keys::kTimerActiveSessionId), "");
  EXPECT_EQ(key(settings_keys::kTimerPendingAttributionSessionId), "s-9");
  EXPECT_EQ(key(settings_keys::kTimerActiveTaskId), "todo-1");
  EXPECT_EQ(key(settings_keys::kTimerCompletedWorkCount), "3");
}

TEST_F(TimerBackground, FailuresPropagate) {
  writeKeys({{"timer_phase", "work"}, {"timer_status", "idle"}});
  std::shared_ptr<AppDatabase> db = container().read(dbProvider);
  // The temporary trigger aborts every insert into the sessions table, so starting a session
  // fails, and the status must still read "idle" afterwards.
  await(db->execute("CREATE TEMP TRIGGER no_sessions BEFORE INSERT ON pomodoro_sessions "
                    "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
  EXPECT_ANY_THROW(toggle());
  EXPECT_EQ(key(settings_keys::kTimerStatus), "idle");
}

}  // namespace
}  // namespace kelvara
