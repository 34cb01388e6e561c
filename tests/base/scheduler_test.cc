/*
 * Tests the timer and posting contract two ways: FakeTime, a manual clock whose advance runs due
 * callbacks synchronously, and GLibScheduler, which arms real main-loop sources but reads wall
 * time from whatever clock it is given. The FakeTime tests pin the order of callbacks: by due
 * time, with ties in arming order, even when a callback arms or cancels timers while running. The
 * GLibScheduler tests spin the default GLib context with g_main_context_iteration against a
 * monotonic deadline, so a broken timer fails the test instead of hanging it. Dropping a handle
 * cancels its timer, so each test keeps its handle alive for as long as the timer should live.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/base/glib_scheduler.h"
#include "app/base/run_loop.h"
#include "tests/support/fake_time.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;
using testing::FakeTime;

TEST(FakeTime, RunsDueCallbacksInDueOrderWithTiesInArmingOrder) {
  FakeTime time(Instant(1000s));
  std::vector<std::string> fired;
  // Armed first but due at 1003; it records now() to show the clock stands at each callback's own
  // due time during the run, not at the advance target.
  auto c = time.after(3s, [&] { fired.push_back("c@" + std::to_string(toUnixSeconds(time.now()))); });
  auto a = time.after(1s, [&] { fired.push_back("a@" + std::to_string(toUnixSeconds(time.now()))); });
  // b1 and b2 are both due at 1002, and the expected order puts b1 first because it was armed
  // first.
  auto b1 = time.after(2s, [&] { fired.push_back("b1"); });
  auto b2 = time.after(2s, [&] { fired.push_back("b2"); });
  // Due at 1010, past the 1005 target, so it must stay armed and unfired.
  auto late = time.after(10s, [&] { fired.push_back("late"); });
  // Steps time to each due instant in turn: a at 1001, b1 and b2 at 1002, c at 1003, then stops at
  // 1005.
  time.advance(5s);
  EXPECT_EQ(fired, (std::vector<std::string>{"a@1001", "b1", "b2", "c@1003"}));
  EXPECT_EQ(time.now(), Instant(1005s));
  EXPECT_TRUE(late.active());
}

TEST(FakeTime, PeriodicTimerCanCancelItselfInsideItsCallback) {
  FakeTime time(Instant(0s));
  int ticks = 0;
  // Declared before arming so the lambda can capture it by reference and cancel its own timer.
  TimerHandle tick;
  tick = time.every(1s, [&] {
    // Cancelling on the third tick must stop the seven further ticks that the 10s advance would
    // otherwise fire.
    if (++ticks == 3) tick.cancel();
  });
  time.advance(10s);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(tick.active());
}

TEST(FakeTime, DroppedHandleCancelsAndJumpFiresNothing) {
  FakeTime time(Instant(0s));
  int fired = 0;
  { auto handle = time.after(1s, [&] { ++fired; }); }
  // The handle in the block above was destroyed at its closing brace, which cancels that timer, so
  // only this one can fire.
  auto kept = time.after(60s, [&] { ++fired; });
  // jump moves the clock to 120s without running callbacks, leaving the 60s timer overdue but
  // unfired.
  time.jump(120s);
  EXPECT_EQ(fired, 0);
  time.advance(0s);  // an overdue timer fires at the next chance
  EXPECT_EQ(fired, 1);
}

TEST(FakeTime, CallbackArmingAnEarlierTimerStillRunsInOrder) {
  FakeTime time(Instant(0s));
  std::vector<int> order;
  TimerHandle inner;
  auto outer = time.after(1s, [&] {
    order.push_back(1);
    // Armed at 1s for 1s more, inner is due at 2s, before last at 3s, so the same advance call
    // must pick it up ahead of last.
    inner = time.after(1s, [&] { order.push_back(2); });
  });
  auto last = time.after(3s, [&] { order.push_back(3); });
  time.advance(5s);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(GLibScheduler, PostRunsAfterCurrentWorkHighPriorityFirst) {
  SystemClock clock;
  GLibScheduler scheduler(clock);
  std::vector<std::string> order;
  // Posted first, through the free function, yet at idle priority it must run after both scheduler
  // posts.
  postToMainLoop([&] { order.push_back("idle"); }, PostPriority::idle, "idle work");
  scheduler.post([&] { order.push_back("normal"); }, PostPriority::normal);
  scheduler.post([&] { order.push_back("high"); }, PostPriority::high);
  // post never runs its callback inline; nothing runs until the loop is drained.
  EXPECT_TRUE(order.empty());
  drainMainLoop();
  EXPECT_EQ(order, (std::vector<std::string>{"high", "normal", "idle"}));
}

// A one-shot armed far ahead is re-checked against the wall clock chunk by chunk, so a
// wall-clock jump (a suspend, or a delay beyond GLib's 49-day limit) still fires it.
TEST(GLibScheduler, ChunkedOneShotFollowsTheWallClock) {
  FakeTime wall(Instant(0s));
  // The second argument is the chunk length, here 5ms, so the 60-day timer is re-checked against
  // wall every few milliseconds.
  GLibScheduler scheduler(wall, 5ms);
  bool fired = false;
  auto handle = scheduler.after(std::chrono::hours(24 * 60), [&] { fired = true; });
  // g_get_monotonic_time counts microseconds, so this spins for 200ms, about 40 chunks, while wall
  // stays at 0.
  const auto deadline = g_get_monotonic_time() + 200000;
  while (g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(fired);
  EXPECT_TRUE(handle.active());
  // Moving the fake wall clock to the deadline should fire the timer at the next chunk check; no
  // real time of that length passes.
  wall.jump(std::chrono::hours(24 * 60));
  // A 2s real-time cap; TRUE lets each iteration block until a source is ready.
  const auto limit = g_get_monotonic_time() + 2000000;
  while (!fired && g_get_monotonic_time() < limit) g_main_context_iteration(nullptr, TRUE);
  EXPECT_TRUE(fired);
  EXPECT_FALSE(handle.active());
}

TEST(GLibScheduler, ShortDelayCountsElapsedTimeWhateverTheWallClockDoes) {
  FakeTime wall(Instant(0s));  // never moves, as if the clock had been set back
  // The 60s chunk dwarfs the 5ms delay, and wall never reaches 5ms, so the timer can only fire by
  // counting elapsed time.
  GLibScheduler scheduler(wall, 60s);
  bool fired = false;
  auto handle = scheduler.after(5ms, [&] { fired = true; });
  const auto limit = g_get_monotonic_time() + 2000000;
  while (!fired && g_get_monotonic_time() < limit) g_main_context_iteration(nullptr, TRUE);
  EXPECT_TRUE(fired);
}

TEST(GLibScheduler, PeriodicTimerCancelledInsideItsCallbackStops) {
  SystemClock clock;
  GLibScheduler scheduler(clock);
  int ticks = 0;
  TimerHandle tick;
  tick = scheduler.every(1ms, [&] {
    if (++ticks == 3) tick.cancel();
  });
  // The first loop waits for three ticks; the second spins 50ms more without blocking, about fifty
  // 1ms periods, to show no fourth tick arrives.
  const auto limit = g_get_monotonic_time() + 2000000;
  while (ticks < 3 && g_get_monotonic_time() < limit) g_main_context_iteration(nullptr, TRUE);
  const auto settle = g_get_monotonic_time() + 50000;
  while (g_get_monotonic_time() < settle) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(ticks, 3);
}

TEST(GLibScheduler, ExceptionInCallbackIsContained) {
  SystemClock clock;
  GLibScheduler scheduler(clock);
  bool after = false;
  // The exception must be caught in dispatch; the second post still has to run.
  scheduler.post([] { throw std::runtime_error("boom"); }, PostPriority::normal);
  scheduler.post([&] { after = true; }, PostPriority::normal);
  drainMainLoop();
  EXPECT_TRUE(after);
}

}  // namespace
}  // namespace kelvara
