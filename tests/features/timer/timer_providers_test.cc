/*
 * Tests the providers of the completed work counts and of the pending initial tab. The counts load
 * again when a timer period completes, when the remote writes tick is raised, or when the
 * signed-in account changes. A session written straight to the store shows up only with the next
 * such change.
 */
#include "app/features/timer/timer_providers.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/core/initial_tab_provider.h"
#include "app/data/sync/pomodoro_remote_writes_provider.h"
#include "tests/support/timer_engine_fixture.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;
using testing::localInstant;

class TimerCounts : public testing::TimerEngineTest {
 protected:
  // A count not yet loaded reads as -1.
  int64_t total() { return container().read(pomodoroTotalCountProvider).value().value_or(-1); }
  int64_t today() { return container().read(pomodoroTodayCountProvider).value().value_or(-1); }
};

TEST_F(TimerCounts, CountsLoadAgainWhenTheirInputsChange) {
  completedWorkAt(localInstant(2025, 3, 12, 9, 0));
  completedWorkAt(localInstant(2025, 3, 14, 9, 0));
  // Reading both providers here brings them into being so they load; settle() then lets the loads
  // finish.
  container().read(pomodoroTotalCountProvider);
  container().read(pomodoroTodayCountProvider);
  settle();
  EXPECT_EQ(total(), 2);
  EXPECT_EQ(today(), 1);

  // A session the counters were not told about shows up with the next completed period.
  completedWorkAt(localInstant(2025, 3, 14, 9, 30));
  EXPECT_EQ(total(), 2);
  runUntilComplete(engine().start());
  time.advance(25min);
  settle();
  // The unseen 09:30 session and the live period both show up now: 2 + 2 = 4 in total, and 3
  // today.
  EXPECT_EQ(total(), 4);
  EXPECT_EQ(today(), 3);

  // Sessions stored from the backend raise the tick.
  completedWorkAt(localInstant(2025, 3, 14, 7, 0));
  // Raising the tick reloads both counts and picks up the 07:00 session: 5 in total, 4 today.
  container().notifier(pomodoroRemoteWritesTickProvider).update([](int64_t n) { return n + 1; });
  settle();
  EXPECT_EQ(total(), 5);
  EXPECT_EQ(today(), 4);

  // Another account sees its own sessions: none.
  auth->signIn("user-1");
  settle();
  EXPECT_EQ(total(), 0);
  EXPECT_EQ(today(), 0);
}

TEST_F(TimerCounts, PendingInitialTabIsSetAndClearedByItsUsers) {
  EXPECT_EQ(container().read(pendingInitialTabProvider), std::nullopt);
  container().notifier(pendingInitialTabProvider).setState(1);
  EXPECT_EQ(container().read(pendingInitialTabProvider), 1);
  container().notifier(pendingInitialTabProvider).setState(std::nullopt);
  EXPECT_EQ(container().read(pendingInitialTabProvider), std::nullopt);
}

}  // namespace
}  // namespace kelvara
