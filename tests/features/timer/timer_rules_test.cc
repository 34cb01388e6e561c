/*
 * Unit tests for the pure timer rules, with no engine involved. They cover rounding of seconds
 * left, phase lengths from settings and their overflow bounds, the local day window across clock
 * changes, and counting of the work cycle. They also cover the choice of the next phase and of the
 * break after a discard, the state left by a finished period, and progress. Each test feeds fixed
 * instants or values and compares against worked results.
 */
#include "app/features/timer/timer_rules.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <tuple>
#include <vector>

#include "tests/data/models/models_test_support.h"
#include "tests/support/fake_time.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;
using testing::localInstant;
using testing::ScopedEnv;

// Time left is first cut to whole milliseconds and then rounded up to whole seconds. So 999 µs
// gives 0, 1001 ms gives 2 and 1 999 999 µs, which is 1999 ms, gives 2. Anything at or below zero
// gives 0.
TEST(TimerRules, SecondsUntilRoundsUpWholeMilliseconds) {
  const Instant now = localInstant(2025, 3, 14, 10, 0, 0);
  const struct {
    Micros left;
    int64_t seconds;
  } cases[] = {
      {1ms, 1},   {999us, 0},         {0us, 0},     {-5s, 0},          {1000ms, 1},
      {1001ms, 2}, {1500s, 1500},     {1500s - 1ms, 1500}, {900ms, 1}, {1999999us, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(secondsUntil(now, now + c.left), c.seconds) << c.left.count() << " us";
  }
}

TEST(TimerRules, PhaseDurationsComeFromTheSettings) {
  AppSettings settings;
  settings.workDuration = 50;
  settings.breakDuration = 10;
  settings.longBreakDuration = 30;
  EXPECT_EQ(phaseDurationSeconds(TimerPhase::work, settings), 3000);
  EXPECT_EQ(phaseDurationSeconds(TimerPhase::rest, settings), 600);
  EXPECT_EQ(phaseDurationSeconds(TimerPhase::longRest, settings), 1800);

  const TimerState initial = initialTimerState(AppSettings{});
  EXPECT_EQ(initial.phase, TimerPhase::work);
  EXPECT_EQ(initial.status, TimerStatus::idle);
  EXPECT_EQ(initial.totalSeconds, 1500);
  EXPECT_EQ(initial.remainingSeconds, 1500);
  EXPECT_EQ(initial.displayTime(), "25:00");
}

// The extreme minute counts must keep their sign instead of wrapping. Instants far beyond the
// clock's range still land on the correct side of now.
TEST(TimerRules, AbsurdStoredLengthsDoNotOverflow) {
  AppSettings settings;
  settings.workDuration = std::numeric_limits<int64_t>::max();
  settings.breakDuration = std::numeric_limits<int64_t>::min();
  EXPECT_GT(phaseDurationSeconds(TimerPhase::work, settings), 0);
  EXPECT_LT(phaseDurationSeconds(TimerPhase::rest, settings), 0);
  const Instant now = localInstant(2025, 3, 14);
  EXPECT_GT(instantAfterSeconds(now, std::numeric_limits<int64_t>::max()), now);
  EXPECT_LT(instantAfterSeconds(now, std::numeric_limits<int64_t>::min()), now);
  EXPECT_EQ(instantAfterSeconds(now, 90), now + 90s);
}

// The window runs from the day's local midnight to the next one, so it can be 23 or 25 hours long
// on the days when the clocks change.
TEST(TimerRules, TodayRunsFromLocalMidnightToTheNextLocalMidnight) {
  // 30 March 2025 is 23 hours long in Berlin, 9 March 2025 in New York; 26 October and
  // 2 November 2025 have 25 hours there.
  for (auto [y, m, d] : {std::tuple{2025, 3, 14}, std::tuple{2025, 3, 30}, std::tuple{2025, 3, 9},
                         std::tuple{2025, 10, 26}, std::tuple{2025, 11, 2}}) {
    const Instant midnight = localInstant(y, m, d, 0, 0, 0);
    const Instant next = localInstant(y, m, d + 1, 0, 0, 0);
    // The start of the day, midday and its last second must all give the same window.
    for (Instant now : {midnight, localInstant(y, m, d, 12, 30, 0), next - 1s}) {
      const DayWindow window = todayWindow(now);
      EXPECT_EQ(window.from, midnight) << y << "-" << m << "-" << d;
      EXPECT_EQ(window.to, next) << y << "-" << m << "-" << d;
    }
  }
}

TEST(TimerRules, TodayKeepsTheHourRepeatedAtMidnight) {
  // The clocks go back from 24:00 to 23:00 on these days, so 23:00-24:00 is lived twice.
  struct Case {
    const char* zone;
    int y, m, d;
  };
  for (const Case& c : {Case{"America/Santiago", 2025, 4, 5}, Case{"Africa/Cairo", 2025, 10, 30},
                        Case{"Asia/Beirut", 2024, 10, 26}}) {
    SCOPED_TRACE(c.zone);
    // ScopedEnv sets TZ only for this case, so each zone's local midnights are used.
    ScopedEnv tz("TZ", c.zone);
    const Instant midnight = localInstant(c.y, c.m, c.d);
    const Instant next = localInstant(c.y, c.m, c.d + 1);
    // The day really has 25 hours, so the repeated hour falls inside it.
    ASSERT_EQ(next - midnight, Micros(25h));
    const DayWindow window = todayWindow(next - 30min);  // in the repeated hour
    EXPECT_EQ(window.from, midnight);
    EXPECT_EQ(window.to, next);
  }
}

// The two fields that countWorkCycleSessions is given for each session.
struct Span {
  Instant startedAt;
  std::optional<Instant> endedAt;
};

// Working back from the last session, the count continues while each gap to the earlier session's
// end is at most 30 minutes.
TEST(TimerRules, WorkCycleCountsBackWhileGapsAreAtMostThirtyMinutes) {
  const Instant t0 = localInstant(2025, 3, 14, 9, 0, 0);
  auto work = [](Instant start) { return Span{start, start + 25min}; };
  const Instant afterFirst = t0 + 25min;

  EXPECT_EQ(countWorkCycleSessions(std::vector<Span>{}), 0);
  EXPECT_EQ(countWorkCycleSessions(std::vector<Span>{work(t0)}), 1);
  // A gap of exactly 30 minutes keeps the cycle; one microsecond more starts a new one.
  EXPECT_EQ(countWorkCycleSessions(std::vector<Span>{work(t0), work(afterFirst + 30min)}), 2);
  EXPECT_EQ(countWorkCycleSessions(std::vector<Span>{work(t0), work(afterFirst + 30min + 1us)}), 1);
  // Without an end the gap is measured from the start.
  EXPECT_EQ(countWorkCycleSessions(std::vector<Span>{Span{t0, std::nullopt}, work(t0 + 30min)}), 2);
  EXPECT_EQ(countWorkCycleSessions(std::vector<Span>{Span{t0, std::nullopt}, work(t0 + 31min)}), 1);
  // Only the cycle that ends with the last session counts.
  const std::vector<Span> day{work(t0), work(t0 + 30min), work(t0 + 3h), work(t0 + 3h + 30min),
                              work(t0 + 4h)};
  EXPECT_EQ(countWorkCycleSessions(day), 3);
}

// After a break the next phase is always work. After work it is a long break when the interval is
// positive and divides the cycle: 0, 4, 8 and -4 do, 5 and -3 do not. An interval of zero or below
// never gives a long break.
TEST(TimerRules, NextPhaseFollowsTheCycleAndTheLongBreakInterval) {
  const struct {
    bool wasWork;
    int64_t cycle;
    int64_t interval;
    TimerPhase next;
  } cases[] = {
      {false, 4, 4, TimerPhase::work},      {false, 0, 4, TimerPhase::work},
      {true, 1, 4, TimerPhase::rest},       {true, 3, 4, TimerPhase::rest},
      {true, 4, 4, TimerPhase::longRest},   {true, 5, 4, TimerPhase::rest},
      {true, 8, 4, TimerPhase::longRest},   {true, 0, 4, TimerPhase::longRest},
      {true, -4, 4, TimerPhase::longRest},  {true, -3, 4, TimerPhase::rest},
      {true, 4, 0, TimerPhase::rest},       {true, 0, 0, TimerPhase::rest},
      {true, 4, -1, TimerPhase::rest},      {true, 3, 1, TimerPhase::longRest},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decideNextPhase(c.wasWork, c.cycle, c.interval), c.next)
        << c.wasWork << " " << c.cycle << " " << c.interval;
  }
}

// The break that waits is recomputed from the work left in the cycle. It can only change from long
// to short: with 3 left at interval 4 it becomes short, and with 2 at interval 1 it stays long.
TEST(TimerRules, ADiscardOnlyEverShortensTheBreakThatWaits) {
  const struct {
    TimerPhase chosen;
    int64_t cycle;  // work still completed in the cycle
    int64_t interval;
    TimerPhase next;
  } cases[] = {
      {TimerPhase::longRest, 3, 4, TimerPhase::rest},      // the fourth discarded
      {TimerPhase::rest, 4, 4, TimerPhase::rest},          // the fifth: the fourth had its long break
      {TimerPhase::longRest, 7, 4, TimerPhase::rest},      // the eighth
      {TimerPhase::longRest, 0, 4, TimerPhase::rest},      // after midnight, nothing else today
      {TimerPhase::longRest, 2, 1, TimerPhase::longRest},  // every break long, and work still done
      {TimerPhase::longRest, 0, 1, TimerPhase::rest},      // nothing left to earn one
      {TimerPhase::rest, 3, 0, TimerPhase::rest},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(breakAfterDiscard(c.chosen, c.cycle, c.interval), c.next)
        << timerPhaseName(c.chosen) << " " << c.cycle << " " << c.interval;
  }
}

// The finished state takes its next phase, length, count and pending session from the arguments,
// keeps the task, and clears the active session.
TEST(TimerRules, FinishedPeriodStateAfterWorkAndAfterBreak) {
  TimerState running;
  running.phase = TimerPhase::work;
  running.status = TimerStatus::running;
  running.totalSeconds = 1500;
  running.remainingSeconds = 0;
  running.activeSessionId = "s1";
  running.activeTaskId = "todo";
  running.completedWorkCount = 3;
  running.breakEndedTick = 5;

  const TimerState afterWork = finishedPeriodState(running, true, TimerPhase::rest, 300, 4, "s1");
  EXPECT_EQ(afterWork.status, TimerStatus::idle);
  EXPECT_EQ(afterWork.phase, TimerPhase::rest);
  EXPECT_EQ(afterWork.totalSeconds, 300);
  EXPECT_EQ(afterWork.remainingSeconds, 300);
  EXPECT_EQ(afterWork.activeSessionId, std::nullopt);
  EXPECT_EQ(afterWork.activeTaskId, "todo");
  EXPECT_EQ(afterWork.completedWorkCount, 4);
  EXPECT_EQ(afterWork.pendingAttributionSessionId, "s1");
  EXPECT_EQ(afterWork.breakEndedTick, 5);

  TimerState onBreak = afterWork;
  onBreak.status = TimerStatus::running;
  onBreak.activeSessionId = "s2";
  // A finished break raises breakEndedTick from 5 to 6 and leaves nothing to attribute.
  const TimerState afterBreak = finishedPeriodState(onBreak, false, TimerPhase::work, 1500, 4, "s2");
  EXPECT_EQ(afterBreak.phase, TimerPhase::work);
  EXPECT_EQ(afterBreak.pendingAttributionSessionId, std::nullopt);
  EXPECT_EQ(afterBreak.breakEndedTick, 6);
  EXPECT_EQ(afterBreak.activeSessionId, std::nullopt);
}

// Progress is elapsed over total, so 750 of 1500 remaining gives 0.5. A total of zero gives 0, and
// extreme values still produce a result above one.
TEST(TimerRules, ProgressIsElapsedOverTotal) {
  TimerState s;
  s.totalSeconds = 1500;
  s.remainingSeconds = 1500;
  EXPECT_DOUBLE_EQ(timerProgress(s), 0.0);
  s.remainingSeconds = 750;
  EXPECT_DOUBLE_EQ(timerProgress(s), 0.5);
  s.remainingSeconds = 0;
  EXPECT_DOUBLE_EQ(timerProgress(s), 1.0);
  s.totalSeconds = 0;
  EXPECT_DOUBLE_EQ(timerProgress(s), 0.0);
  s.totalSeconds = std::numeric_limits<int64_t>::max();
  s.remainingSeconds = std::numeric_limits<int64_t>::min();
  EXPECT_GT(timerProgress(s), 1.0);
}

}  // namespace
}  // namespace kelvara
