/*
 * Tests planTimerRestore, which turns the stored timer texts, the current state, the settings and
 * the time now into a plan. The plan holds nothing (monostate), or a RestoredTimer with a state
 * and an optional end instant, or a QuietCompletion for a running period whose end passed while
 * the app was closed. The stored value readers parse the phase, ids and counts, each with its own
 * fallback.
 */
#include "app/features/timer/timer_restore_plan.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/features/timer/timer_keys.h"
#include "app/features/timer/timer_rules.h"
#include "tests/support/fake_time.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;
using testing::localInstant;

// A fixed now lets every end instant in these tests be compared exactly.
const Instant kNow = localInstant(2025, 3, 14, 10, 0, 0);

StoredTimerTexts runningWork(Instant end) {
  StoredTimerTexts t;
  t.phase = "work";
  t.status = "running";
  t.totalSeconds = "1500";
  t.completedWorkCount = "3";
  t.activeSessionId = "s1";
  t.activeTaskId = "todo";
  t.pendingAttributionSessionId = "";
  t.endAt = formatTimerEndAt(end);
  // A running period reads its seconds left from endAt, so this value must be ignored.
  t.remainingSeconds = "77";  // left over from an earlier pause: not read while running
  return t;
}

// Default settings give 1500 s of work, a 300 s break and a 900 s long break.
TimerRestorePlan plan(const StoredTimerTexts& stored, TimerState current = initialTimerState(AppSettings{})) {
  return planTimerRestore(stored, current, AppSettings{}, kNow);
}

TEST(TimerRestorePlan, NothingWithoutAStoredPhase) {
  StoredTimerTexts t = runningWork(kNow + 10s);
  t.phase.reset();
  EXPECT_TRUE(std::holds_alternative<std::monostate>(plan(t)));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(plan(StoredTimerTexts{})));
}

TEST(TimerRestorePlan, RunningPeriodKeepsItsEndInstant) {
  const Instant end = kNow + 10s + 250ms;
  TimerState current = initialTimerState(AppSettings{});
  current.breakEndedTick = 4;
  const auto restored = std::get<RestoredTimer>(plan(runningWork(end), current));
  EXPECT_EQ(restored.endInstant, end);
  EXPECT_EQ(restored.state.status, TimerStatus::running);
  EXPECT_EQ(restored.state.phase, TimerPhase::work);
  EXPECT_EQ(restored.state.totalSeconds, 1500);
  // The seconds left round up: 10.25 s gives 11.
  EXPECT_EQ(restored.state.remainingSeconds, 11);
  EXPECT_EQ(restored.state.activeSessionId, "s1");
  EXPECT_EQ(restored.state.activeTaskId, "todo");
  EXPECT_EQ(restored.state.completedWorkCount, 3);
  EXPECT_EQ(restored.state.pendingAttributionSessionId, std::nullopt);
  // breakEndedTick comes from the current state, not from the stored texts.
  EXPECT_EQ(restored.state.breakEndedTick, 4);

  // 0.9 s left still shows one second and keeps running.
  EXPECT_EQ(std::get<RestoredTimer>(plan(runningWork(kNow + 900ms))).state.remainingSeconds, 1);
}

TEST(TimerRestorePlan, RunningPeriodThatEndedWhileClosedIsCompletedQuietly) {
  for (Instant end : {kNow, kNow - 1s, kNow - 48h}) {
    // An end at or before now gives a quiet completion, however long ago it was, and carries the
    // phase, session, count, task and end instant along.
    EXPECT_EQ(plan(runningWork(end)), (TimerRestorePlan{QuietCompletion{TimerPhase::work, "s1", 3, "todo", end}}));
  }
  StoredTimerTexts brk = runningWork(kNow - 5min);
  brk.phase = "longRest";
  brk.activeSessionId = "";
  brk.activeTaskId.reset();
  EXPECT_EQ(plan(brk),
            (TimerRestorePlan{QuietCompletion{TimerPhase::longRest, std::nullopt, 3, std::nullopt, kNow - 5min}}));
}

TEST(TimerRestorePlan, RunningWithoutAReadableEndRestoresNothing) {
  StoredTimerTexts t = runningWork(kNow);
  // Running with an endAt that is unreadable or missing gives no plan at all.
  t.endAt = "soon";
  EXPECT_TRUE(std::holds_alternative<std::monostate>(plan(t)));
  t.endAt.reset();
  EXPECT_TRUE(std::holds_alternative<std::monostate>(plan(t)));
}

TEST(TimerRestorePlan, PausedPeriod) {
  StoredTimerTexts t = runningWork(kNow - 1h);  // a stale end is not read while paused
  t.status = "paused";
  t.remainingSeconds = "600";
  auto restored = std::get<RestoredTimer>(plan(t));
  EXPECT_EQ(restored.state.status, TimerStatus::paused);
  EXPECT_EQ(restored.state.remainingSeconds, 600);
  EXPECT_EQ(restored.state.activeSessionId, "s1");
  EXPECT_EQ(restored.endInstant, std::nullopt);

  for (std::optional<std::string> missing : {std::optional<std::string>(), std::optional<std::string>("ten")}) {
    t.remainingSeconds = missing;
    // A missing or non-numeric remainingSeconds falls back to the full total of 1500 s.
    EXPECT_EQ(std::get<RestoredTimer>(plan(t)).state.remainingSeconds, 1500);
  }
}

TEST(TimerRestorePlan, AnyOtherStatusIsIdleWithoutASession) {
  for (std::optional<std::string> status :
       {std::optional<std::string>("idle"), std::optional<std::string>("sleeping"), std::optional<std::string>()}) {
    StoredTimerTexts t = runningWork(kNow + 1h);
    t.status = status;
    t.phase = "rest";
    t.totalSeconds = "420";
    t.pendingAttributionSessionId = "s0";
    // Any status other than running or paused, a missing one included, gives an idle timer with no
    // session. The task and the pending attribution are still kept.
    const auto restored = std::get<RestoredTimer>(plan(t));
    EXPECT_EQ(restored.state.status, TimerStatus::idle);
    EXPECT_EQ(restored.state.phase, TimerPhase::rest);
    EXPECT_EQ(restored.state.totalSeconds, 300) << "the break setting, not the stored 420";
    EXPECT_EQ(restored.state.remainingSeconds, 300);
    EXPECT_EQ(restored.state.activeSessionId, std::nullopt);
    EXPECT_EQ(restored.state.activeTaskId, "todo");
    EXPECT_EQ(restored.state.pendingAttributionSessionId, "s0");
    EXPECT_EQ(restored.endInstant, std::nullopt);
  }
}

// An idle timer shows the length of its phase from the settings as they are now, whatever
// total was stored before the setting changed; a paused or running period keeps its own.
TEST(TimerRestorePlan, AnIdleTimerTakesItsPhaseLengthFromTheCurrentSettings) {
  AppSettings settings;
  settings.workDuration = 50;
  settings.breakDuration = 10;
  settings.longBreakDuration = 20;
  struct Case {
    const char* phase;
    const char* status;
    const char* storedTotal;
    int64_t total;
    int64_t remaining;
  };
  const Case cases[] = {
      {"work", "idle", "1500", 3000, 3000},     {"rest", "idle", "300", 600, 600},
      {"longRest", "idle", "900", 1200, 1200},  {"work", "idle", "oops", 3000, 3000},
      {"work", "paused", "1500", 1500, 600},    {"work", "running", "1500", 1500, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.phase) + " " + c.status + " " + c.storedTotal);
    StoredTimerTexts t = runningWork(kNow + 1min);
    t.phase = c.phase;
    t.status = c.status;
    t.totalSeconds = c.storedTotal;
    t.remainingSeconds = "600";
    const auto restored = std::get<RestoredTimer>(planTimerRestore(t, initialTimerState(AppSettings{}), settings, kNow));
    EXPECT_EQ(restored.state.totalSeconds, c.total);
    EXPECT_EQ(restored.state.remainingSeconds, c.remaining);
  }
}

TEST(TimerRestorePlan, MalformedValuesFallBack) {
  StoredTimerTexts t;
  t.phase = "lunch";  // no such phase: work
  t.status = "idle";
  t.totalSeconds = "abc";
  // The leading space makes the count unreadable, so it falls back to 0.
  t.completedWorkCount = " 4";
  t.activeSessionId = "";
  t.activeTaskId = "";
  const auto restored = std::get<RestoredTimer>(plan(t));
  EXPECT_EQ(restored.state.phase, TimerPhase::work);
  // An unreadable total falls back to the phase's default length: 1500 for work, and 900 for
  // longRest once the total is missing.
  EXPECT_EQ(restored.state.totalSeconds, 1500);
  EXPECT_EQ(restored.state.completedWorkCount, 0);
  EXPECT_EQ(restored.state.activeTaskId, std::nullopt);

  t.phase = "longRest";
  t.totalSeconds.reset();
  EXPECT_EQ(std::get<RestoredTimer>(plan(t)).state.totalSeconds, 900);
}

TEST(TimerRestorePlan, StoredValueReaders) {
  EXPECT_EQ(storedTimerPhase(std::nullopt), TimerPhase::work);
  EXPECT_EQ(storedTimerPhase("rest"), TimerPhase::rest);
  // Phase names must match exactly, case included. Counts must be plain digits, so "1.5" reads as
  // 0.
  EXPECT_EQ(storedTimerPhase("REST"), TimerPhase::work);
  EXPECT_EQ(storedTimerId(""), std::nullopt);
  EXPECT_EQ(storedTimerId(std::nullopt), std::nullopt);
  EXPECT_EQ(storedTimerId("x"), "x");
  EXPECT_EQ(storedTimerCount("12"), 12);
  EXPECT_EQ(storedTimerCount("1.5"), 0);
  EXPECT_EQ(storedTimerCount(std::nullopt), 0);
}

}  // namespace
}  // namespace kelvara
