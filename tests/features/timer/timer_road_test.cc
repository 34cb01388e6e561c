#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/data/local/database_provider.h"
#include "app/data/repositories/repository_providers.h"
#include "app/data/repositories/task_providers.h"
#include "app/data/sync/auto_sync_trigger.h"
#include "app/data/sync/sync_providers.h"
#include "app/features/timer/timer_engine.h"
#include "app/features/timer/timer_keys.h"
#include "tests/support/timer_engine_fixture.h"
#include "tests/support/timer_recording_sync.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;

// One finished pomodoro from its last tick to the synchronisation run its writes lead to.
class PomodoroRoad : public testing::TimerEngineTest {
 protected:
  // The override routes synchronisation to sync, whose runs list records the fake time of each
  // run.
  PomodoroRoad() { extraOverrides.push_back(syncServiceProvider.overrideWithValue(sync)); }

  // Records the moment of every write event of the three repositories.
  void recordWrites() {
    auto record = [this] { writeTimes.push_back(time.now()); };
    _writes.push_back(container().read(taskRepoProvider)->writes().listen(record));
    _writes.push_back(container().read(pomodoroRepoProvider)->writes().listen(record));
    _writes.push_back(container().read(sessionAttributionRepoProvider)->writes().listen(record));
  }

  std::shared_ptr<testing::RecordingSyncService> sync = std::make_shared<testing::RecordingSyncService>(time);
  std::vector<Instant> writeTimes;

 private:
  // These subscriptions are kept for the fixture's lifetime so the listeners keep recording.
  std::vector<Subscription> _writes;
};

TEST_F(PomodoroRoad, AFinishedPomodoroIsAttributedToTwoTodosAndSyncedOnce) {
  ringAndNotifyInEnglish();
  const TaskRow report = await(tasks().create("Write the report #work"));
  const TaskRow reading = await(tasks().create("Read the paper"));
  engine();
  // Reading the trigger provider creates it, which connects repository writes to sync runs.
  container().read(autoSyncTriggerProvider);  // the main shell sets up synchronisation
  recordWrites();
  settle();

  await(engine().start());
  const std::string id = *timer().activeSessionId;
  // The start wrote to the stores, and the second that passes lets its own run happen before the
  // count is reset.
  time.advance(1s);  // the run after the start's own write
  ASSERT_EQ(sync->runs.size(), 1u);
  sync->runs.clear();
  writeTimes.clear();

  // 1-2: the tick finds the end; the session is completed and waits for its todos.
  time.advance(1499s);
  settle();
  const Instant end = time.now();
  EXPECT_EQ(timer().status, TimerStatus::idle);
  EXPECT_EQ(timer().phase, TimerPhase::rest);
  EXPECT_EQ(timer().pendingAttributionSessionId, id);
  EXPECT_EQ(session(id)->status, "completed");
  EXPECT_EQ(bell->rung, std::vector<std::string>{"bell"});
  ASSERT_EQ(notifier->posted.size(), 1u);
  EXPECT_EQ(notifier->posted[0].first, "Tomato's ripe! 🍅");
  EXPECT_EQ(key(settings_keys::kTimerPendingAttributionSessionId), id);

  // 3-4: the sheet picks the two todos a moment later, with a note.
  time.advance(200ms);
  await(engine().attribute(id, "first draft", {report.id, reading.id}));
  settle();
  EXPECT_EQ(timer().pendingAttributionSessionId, std::nullopt);
  EXPECT_EQ(key(settings_keys::kTimerPendingAttributionSessionId), "");
  EXPECT_EQ(session(id)->note, "first draft");
  EXPECT_EQ(session(id)->taskId, report.id);
  EXPECT_EQ(await(tasks().getById(report.id))->completedPomodoros, 1);
  EXPECT_EQ(await(tasks().getById(reading.id))->completedPomodoros, 1);
  auto links = await(container().read(sessionAttributionRepoProvider)->getForSessions({id}));
  EXPECT_EQ(links.size(), 2u);

  // 5: every write came at the end or 200 ms later; one run follows, 300 ms after the last.
  ASSERT_FALSE(writeTimes.empty());
  EXPECT_EQ(writeTimes.front(), end);
  // The latest write sets when the debounced run is due: the end plus 200 ms, then 300 ms more.
  const Instant lastWrite = *std::max_element(writeTimes.begin(), writeTimes.end());
  EXPECT_EQ(lastWrite, end + 200ms);
  EXPECT_GE(writeTimes.size(), 4u) << "completion, note, links with the counts, and the todos";
  // The clock now stands at the end plus 499 ms, one millisecond before the run is due.
  time.advance(299ms);
  EXPECT_TRUE(sync->runs.empty()) << "the end's own write was debounced into the later ones";
  time.advance(1ms);
  EXPECT_EQ(sync->runs, std::vector<Instant>{lastWrite + 300ms});
  // No further writes follow, so no second run comes.
  time.advance(10s);
  EXPECT_EQ(sync->runs.size(), 1u);

  // "Harvest" then starts the break that the end decided.
  await(engine().start());
  EXPECT_EQ(timer().phase, TimerPhase::rest);
  EXPECT_EQ(timer().status, TimerStatus::running);
}

TEST_F(PomodoroRoad, AttributingAgainMovesTheCountsAndAFailureKeepsThePending) {
  const TaskRow a = await(tasks().create("A"));
  const TaskRow b = await(tasks().create("B"));
  engine();
  settle();
  await(engine().start());
  const std::string id = *timer().activeSessionId;
  time.advance(25min);
  settle();

  std::shared_ptr<AppDatabase> db = container().read(dbProvider);
  // A temporary trigger makes every insert into session_attributions abort, so attribution fails
  // midway.
  await(db->execute("CREATE TEMP TRIGGER no_links BEFORE INSERT ON session_attributions "
                    "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
  EXPECT_ANY_THROW(await(engine().attribute(id, std::nullopt, {a.id})));
  // The failed attempt leaves the pending attribution, so the sheet can be offered again.
  EXPECT_EQ(timer().pendingAttributionSessionId, id) << "the attribution can be tried again";
  await(db->execute("DROP TRIGGER no_links"));

  await(engine().attribute(id, std::nullopt, {a.id, b.id}));
  // Reattributing to b alone takes a's count back to 0 and leaves b at 1, so counts move and are
  // not added twice.
  await(engine().attribute(id, std::nullopt, {b.id}));
  EXPECT_EQ(await(tasks().getById(a.id))->completedPomodoros, 0);
  EXPECT_EQ(await(tasks().getById(b.id))->completedPomodoros, 1);
  EXPECT_EQ(session(id)->taskId, b.id);
  EXPECT_EQ(timer().pendingAttributionSessionId, std::nullopt);
}

}  // namespace
}  // namespace kelvara
