/*
 * Checks the history state's loading and selection rules against a fake clock and reads whose
 * session query stays pending until the test answers it. Each load started by the state appends a
 * SessionRead; answer() settles one by index and drains the main loop so the state's continuation
 * runs, letting tests finish loads out of order, fail them, or finish them after the state is
 * gone. The other reads answer at once with empty results, and the count of link reads shows a
 * load went on past the sessions.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/base/completion.h"
#include "app/base/run_loop.h"
#include "app/features/history/core/history_reads.h"
#include "app/features/history/core/history_state.h"
#include "tests/features/history/history_test_rows.h"

namespace kelvara {
namespace {

using testing::FakeTime;
using testing::localInstant;
using testing::workSession;

// Reads whose session read waits until the test completes it; the others answer at once.
class ControlledReads final : public HistoryReads {
 public:
  // One pending session query: the range asked for and the completion the test settles.
  struct SessionRead {
    InstantRange range;
    Completion<std::vector<PomodoroSession>> result;
  };

  // The record is shared between the list and the suspended coroutine, so it outlives a state
  // dropped mid-load.
  Task<std::vector<PomodoroSession>> completedWorkSessions(Instant from, Instant to) override {
    auto read = std::make_shared<SessionRead>();
    read->range = {from, to};
    sessionReads.push_back(read);
    co_return co_await read->result;
  }
  Task<std::vector<TaskRow>> completedTodos(Instant, Instant) override { co_return std::vector<TaskRow>{}; }
  Task<std::vector<SessionAttribution>> linksOfSessions(std::vector<std::string>) override {
    ++linkReads;
    co_return std::vector<SessionAttribution>{};
  }
  Task<std::map<std::string, TaskRow>> todosWithIds(std::set<std::string>) override {
    co_return std::map<std::string, TaskRow>{};
  }

  // Indexed in the order loads started; answer(i) refers to this order.
  std::vector<std::shared_ptr<SessionRead>> sessionReads;
  int linkReads = 0;
};

class HistoryStateTest : public ::testing::Test {
 public:
  // Wednesday 2026-03-11 14:30, so the day mode's week begins Monday 2026-03-09.
  HistoryStateTest() : time(localInstant(2026, 3, 11, 14, 30)) {}
  // Drains pending continuations before the reads and subscription members are destroyed.
  ~HistoryStateTest() override { drainMainLoop(); }

  std::unique_ptr<HistoryState> makeState(bool demo = false) {
    // The provider lambda hands out the same shared reads on every call.
    auto state = std::make_unique<HistoryState>(time, [this] { return reads; }, demo);
    changes = state->changes().listen([this] { ++changeCount; });
    return state;
  }
  void answer(size_t read, std::vector<PomodoroSession> sessions) {
    reads->sessionReads.at(read)->result.setValue(std::move(sessions));
    // Without draining, the state's continuation after the read would not run yet.
    drainMainLoop();
  }
  static std::vector<PomodoroSession> sessionsAt(std::vector<Instant> times) {
    std::vector<PomodoroSession> sessions;
    for (size_t i = 0; i < times.size(); ++i) sessions.push_back(workSession("s" + std::to_string(i), times[i]));
    return sessions;
  }

  FakeTime time;
  std::shared_ptr<ControlledReads> reads = std::make_shared<ControlledReads>();
  int changeCount = 0;
  Subscription changes;
};

TEST_F(HistoryStateTest, StartsLoadingInTheDayModeOrTheWeekModeForTheDemo) {
  auto state = makeState();
  EXPECT_EQ(state->mode(), RangeMode::day);
  EXPECT_EQ(state->topTab(), TopTab::warehouse);
  EXPECT_TRUE(state->loading());
  state->start();
  ASSERT_EQ(reads->sessionReads.size(), 1u);
  EXPECT_EQ(reads->sessionReads[0]->range.start, localInstant(2026, 3, 9));
  answer(0, sessionsAt({localInstant(2026, 3, 10, 9)}));
  EXPECT_FALSE(state->loading());
  EXPECT_EQ(state->buckets().size(), 7u);
  // Seven day buckets from Monday; the Tuesday session lands in bucket 1.
  EXPECT_EQ(state->buckets()[1].pomodoros, 1);
  EXPECT_EQ(reads->linkReads, 1);

  EXPECT_EQ(makeState(true)->mode(), RangeMode::week);
}

TEST_F(HistoryStateTest, OnlyTheLatestStartedLoadStores) {
  auto state = makeState();
  state->start();                      // day mode
  state->selectMode(RangeMode::month);  // overtakes it
  ASSERT_EQ(reads->sessionReads.size(), 2u);
  // The month load answers first: twelve month buckets, February's session in bucket 1, and
  // loading ends.
  answer(1, sessionsAt({localInstant(2026, 2, 1, 9), localInstant(2026, 3, 2, 9)}));
  EXPECT_FALSE(state->loading());
  // The earlier day load answering late must leave the month rows untouched.
  answer(0, sessionsAt({localInstant(2026, 3, 10, 9), localInstant(2026, 3, 10, 10), localInstant(2026, 3, 11, 9)}));
  EXPECT_EQ(state->mode(), RangeMode::month);
  EXPECT_EQ(state->rows().workSessions.size(), 2u);
  ASSERT_EQ(state->buckets().size(), 12u);
  EXPECT_EQ(state->buckets()[1].pomodoros, 1);
  EXPECT_FALSE(state->loading());
}

TEST_F(HistoryStateTest, ALoadEndingAfterTheStateWasDroppedTouchesNothing) {
  auto state = makeState();
  state->start();
  state.reset();
  changes.reset();
  // Settling the read after the state is destroyed must not reach the freed state.
  answer(0, sessionsAt({localInstant(2026, 3, 10, 9)}));  // AddressSanitizer guards the rest
  EXPECT_EQ(reads->sessionReads.size(), 1u);
}

TEST_F(HistoryStateTest, AListenerMayDropTheStateWhenALoadStarts) {
  auto state = makeState();
  // The listener runs on the change that start() sends, before any read is issued.
  Subscription drop = state->changes().listen([&] { state.reset(); });
  state->start();
  EXPECT_EQ(state, nullptr);
  EXPECT_TRUE(reads->sessionReads.empty());
}

TEST_F(HistoryStateTest, AFailedReadKeepsTheEarlierFiguresAndTheSpinner) {
  auto state = makeState();
  state->start();
  answer(0, sessionsAt({localInstant(2026, 3, 10, 9)}));
  const auto buckets = state->buckets();
  state->selectMode(RangeMode::week);
  // The week load fails; loading stays on and the day figures stay in place.
  reads->sessionReads.at(1)->result.setError(std::make_exception_ptr(std::runtime_error("disk gone")));
  drainMainLoop();
  EXPECT_TRUE(state->loading());
  EXPECT_EQ(state->buckets(), buckets);
  EXPECT_EQ(state->rows().workSessions.size(), 1u);
}

TEST_F(HistoryStateTest, ModeChangesCustomPicksAndTheLock) {
  auto state = makeState();
  state->start();
  answer(0, sessionsAt({localInstant(2026, 3, 10, 9), localInstant(2026, 3, 11, 9)}));
  EXPECT_EQ(state->topPotatoes().size(), 0u);

  // Tapping locks, tapping again unlocks, another tap moves the lock; out of range is ignored.
  state->onBucketTap(1);
  EXPECT_EQ(state->lockedBucketIndex(), 1);
  EXPECT_EQ(state->currentPeriodRange(), (InstantRange{localInstant(2026, 3, 10), localInstant(2026, 3, 10, 23, 59, 59)}));
  state->onBucketTap(1);
  EXPECT_EQ(state->lockedBucketIndex(), std::nullopt);
  state->onBucketTap(2);
  state->onBucketTap(0);
  EXPECT_EQ(state->lockedBucketIndex(), 0);
  const int before = changeCount;
  // Indexes 7 and -1 lie outside the seven buckets, so neither taps nor notifies.
  state->onBucketTap(7);
  state->onBucketTap(-1);
  EXPECT_EQ(state->lockedBucketIndex(), 0);
  EXPECT_EQ(changeCount, before);

  // Any mode change clears the lock; entering custom clears the range too and reads nothing.
  state->selectMode(RangeMode::week);
  EXPECT_EQ(state->lockedBucketStart(), std::nullopt);
  answer(1, {});
  state->selectMode(RangeMode::custom);
  // Custom adds no read beyond the two already started.
  EXPECT_EQ(reads->sessionReads.size(), 2u);
  EXPECT_EQ(state->customRange(), std::nullopt);
  EXPECT_FALSE(state->loading());

  // A pick is stored and awaited; a lock made meanwhile stays.
  const CustomRange range{CustomGrain::day, DateTime::local(2026, 3, 1), DateTime::local(2026, 3, 12)};
  bool picked = false;
  auto pick = [&]() -> Task<void> {
    co_await state->pickCustomRange(range);
    picked = true;
  };
  // The pick suspends on the pending read, so picked turns true only after answer(2).
  detach(pick());
  ASSERT_EQ(reads->sessionReads.size(), 3u);
  // The end day is widened to its last second.
  EXPECT_EQ(reads->sessionReads[2]->range,
            (InstantRange{localInstant(2026, 3, 1), localInstant(2026, 3, 12, 23, 59, 59)}));
  EXPECT_FALSE(picked);
  answer(2, sessionsAt({localInstant(2026, 3, 3, 9)}));
  EXPECT_TRUE(picked);
  EXPECT_EQ(state->buckets().size(), 12u);
  // March 1 to 12 gives twelve day buckets, with a label on every third.
  EXPECT_EQ(state->xLabelStride(), 3);
  state->onBucketTap(2);
  detach(state->pickCustomRange(range));
  answer(3, sessionsAt({localInstant(2026, 3, 3, 9)}));
  // Picking again while bucket 2 is locked keeps the lock.
  EXPECT_EQ(state->lockedBucketIndex(), 2);

  // The range bar's pick action brings back the grain picker and keeps the rows.
  state->clearCustomRange();
  EXPECT_EQ(state->customRange(), std::nullopt);
  EXPECT_EQ(state->rows().workSessions.size(), 1u);
  state->selectMode(RangeMode::day);
  // Returning to day starts the fifth read, answered with no sessions.
  EXPECT_EQ(reads->sessionReads.size(), 5u);
  answer(4, {});
}

}  // namespace
}  // namespace kelvara
