#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "app/features/timer/timer_engine.h"
#include "app/features/timer/timer_keys.h"
#include "app/features/timer/timer_providers.h"
#include "tests/data/models/models_test_support.h"
#include "tests/support/timer_engine_fixture.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;
using testing::localInstant;
using testing::ScopedEnv;

// The next phase after a live work period, by today's completed work sessions.
class TimerCycle : public testing::TimerEngineTest {
 protected:
  void useInterval(int64_t interval) {
    changeSettings([interval](AppSettings s) {
      s.longBreakInterval = interval;
      return s;
    });
  }
  // Runs one work period from now to its end and gives the phase that follows.
  TimerPhase phaseAfterWork() {
    engine();
    settle();
    runUntilComplete(engine().start());
    time.advance(25min);
    settle();
    EXPECT_EQ(timer().status, TimerStatus::idle);
    return timer().phase;
  }
};

// A discarded work period does not enter the warehouse: the timer's count and the day's
// counter drop it, and the break it earned, while not started, is the one the work still
// completed calls for.
TEST_F(TimerCycle, ADiscardedWorkPeriodStopsCountingAndLosesTheLongBreakItEarned) {
  struct Case {
    const char* name;
    int64_t interval;
    std::vector<Instant> earlier;  // completed work today before the period at 10:00
    bool breakStarted;             // the break began before the discard
    TimerPhase chosen;             // at the end of the period
    TimerPhase after;              // once it is discarded
  };
  const Instant t8 = localInstant(2025, 3, 14, 8, 0);
  const std::vector<Instant> three{t8 + 30min, t8 + 60min, t8 + 90min};
  const std::vector<Instant> four{t8, t8 + 30min, t8 + 60min, t8 + 90min};
  const Case cases[] = {
      {"the fourth of a cycle", 4, three, false, TimerPhase::longRest, TimerPhase::rest},
      {"the fifth, after the fourth's long break", 4, four, false, TimerPhase::rest, TimerPhase::rest},
      {"the fourth, its long break under way", 4, three, true, TimerPhase::longRest, TimerPhase::longRest},
      {"every break long, work done before", 1, {t8 + 90min}, false, TimerPhase::longRest, TimerPhase::longRest},
      {"every break long, nothing else today", 1, {}, false, TimerPhase::longRest, TimerPhase::rest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    forgetTimer(true);
    restart();
    time.setNow(localInstant(2025, 3, 14, 10, 0));
    useInterval(c.interval);
    for (Instant at : c.earlier) completedWorkAt(at);
    const auto earlier = static_cast<int64_t>(c.earlier.size());
    auto today = [&] { return container().read(pomodoroTodayCountProvider).value().value_or(-1); };
    today();  // made now, so that it follows the changes below
    engine();
    settle();
    runUntilComplete(engine().syncCompletedCountFromDb());
    ASSERT_EQ(phaseAfterWork(), c.chosen);
    ASSERT_EQ(timer().completedWorkCount, earlier + 1);
    settle();
    ASSERT_EQ(today(), earlier + 1);
    if (c.breakStarted) runUntilComplete(engine().start());

    runUntilComplete(engine().abandonPending(*timer().pendingAttributionSessionId));
    settle();
    EXPECT_EQ(timer().completedWorkCount, earlier);
    EXPECT_EQ(today(), earlier) << "the timer's counter";
    EXPECT_EQ(key(settings_keys::kTimerCompletedWorkCount), std::to_string(earlier));
    EXPECT_EQ(timer().pendingAttributionSessionId, std::nullopt);
    EXPECT_EQ(timer().phase, c.after);
    EXPECT_EQ(timer().status, c.breakStarted ? TimerStatus::running : TimerStatus::idle);
    const int64_t length = c.after == TimerPhase::longRest ? 900 : 300;
    EXPECT_EQ(timer().totalSeconds, length);
    EXPECT_EQ(timer().remainingSeconds, length);
    EXPECT_EQ(key(settings_keys::kTimerPhase), timerPhaseName(c.after));
    if (!c.breakStarted) {
      EXPECT_EQ(key(settings_keys::kTimerRemainingSeconds), std::to_string(length));
    }
    runUntilComplete(engine().abandon());
  }
}

TEST_F(TimerCycle, TheFourthWorkPeriodOfACycleEarnsALongBreak) {
  useInterval(4);
  // 10:00 now; three earlier periods, each ending 5 minutes before the next starts.
  completedWorkAt(localInstant(2025, 3, 14, 8, 30));
  completedWorkAt(localInstant(2025, 3, 14, 9, 0));
  completedWorkAt(localInstant(2025, 3, 14, 9, 30));
  EXPECT_EQ(phaseAfterWork(), TimerPhase::longRest);
}

TEST_F(TimerCycle, TheThirdAndFifthEarnAShortBreak) {
  useInterval(4);
  completedWorkAt(localInstant(2025, 3, 14, 9, 0));
  completedWorkAt(localInstant(2025, 3, 14, 9, 30));
  EXPECT_EQ(phaseAfterWork(), TimerPhase::rest);

  runUntilComplete(engine().start());  // the short break
  time.advance(5min);
  settle();
  // 09:00, 09:30, 10:00, then this one at 10:30 and the next at 11:00: four, then five.
  EXPECT_EQ(phaseAfterWork(), TimerPhase::longRest);
  runUntilComplete(engine().start());
  time.advance(15min);
  settle();
  EXPECT_EQ(phaseAfterWork(), TimerPhase::rest);
}

TEST_F(TimerCycle, AGapOfExactlyThirtyMinutesKeepsTheCycle) {
  useInterval(4);
  completedWorkAt(localInstant(2025, 3, 14, 8, 5));
  completedWorkAt(localInstant(2025, 3, 14, 8, 35));
  completedWorkAt(localInstant(2025, 3, 14, 9, 5));  // ends 09:30, the live one starts 10:00
  EXPECT_EQ(phaseAfterWork(), TimerPhase::longRest);
}

TEST_F(TimerCycle, AGapOfMoreThanThirtyMinutesStartsANewCycle) {
  useInterval(4);
  completedWorkAt(localInstant(2025, 3, 14, 8, 5));
  completedWorkAt(localInstant(2025, 3, 14, 8, 35));
  completedWorkAt(localInstant(2025, 3, 14, 9, 4, 59));  // ends 09:29:59
  EXPECT_EQ(phaseAfterWork(), TimerPhase::rest);
}

TEST_F(TimerCycle, AnIntervalOfZeroOrLessNeverGivesALongBreak) {
  for (int64_t interval : {0, -1}) {
    useInterval(interval);
    // Three periods just before, so this one is the fourth of its cycle.
    completedWorkAt(time.now() - 90min);
    completedWorkAt(time.now() - 60min);
    completedWorkAt(time.now() - 30min);
    EXPECT_EQ(phaseAfterWork(), TimerPhase::rest) << interval;
    runUntilComplete(engine().abandon());
  }
}

TEST_F(TimerCycle, WorkStartedBeforeMidnightCountsZeroTodayAndEarnsALongBreak) {
  useInterval(4);
  time.setNow(localInstant(2025, 3, 13, 23, 50));
  EXPECT_EQ(phaseAfterWork(), TimerPhase::longRest);
}

TEST_F(TimerCycle, TodayRunsToTheNextLocalMidnight) {
  // On a 25-hour day (clocks set back) a period started at 23:30 is still today's, as on
  // any other day. Each zone has its own such day.
  useInterval(4);
  for (auto [y, m, d] : {std::tuple{2025, 10, 26}, std::tuple{2025, 11, 2}}) {
    time.setNow(localInstant(y, m, d, 23, 30));
    EXPECT_EQ(phaseAfterWork(), TimerPhase::rest) << y << "-" << m << "-" << d;
    runUntilComplete(engine().abandonPending(*timer().pendingAttributionSessionId));
    runUntilComplete(engine().abandon());
  }
}

TEST_F(TimerCycle, APeriodInTheHourRepeatedAtMidnightIsToday) {
  // Santiago sets its clocks back from 24:00 to 23:00 on 5 April 2025.
  ScopedEnv tz("TZ", "America/Santiago");
  useInterval(4);
  time.setNow(localInstant(2025, 4, 6) - 30min);  // the second 23:30
  EXPECT_EQ(phaseAfterWork(), TimerPhase::rest);
}

}  // namespace
}  // namespace kelvara
