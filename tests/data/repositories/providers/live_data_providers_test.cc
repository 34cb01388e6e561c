#include "app/core/initial_tab_provider.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/data/repositories/repository_providers.h"
#include "app/data/repositories/task_list_providers.h"
#include "app/data/repositories/task_providers.h"
#include "app/data/sync/auto_sync_trigger.h"
#include "app/data/sync/signed_out_auth_service.h"
#include "app/data/sync/sync_providers.h"
#include "tests/support/timer_engine_fixture.h"
#include "tests/support/timer_recording_sync.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;

// Titles in list order, so whole lists compare in one assertion.
std::vector<std::string> titles(const std::vector<TaskRow>& tasks) {
  std::vector<std::string> result;
  for (const auto& t : tasks) result.push_back(t.title);
  return result;
}

class TaskLists : public testing::TimerEngineTest {
 protected:
  // The list's titles once every load in flight has come back.
  std::vector<std::string> listed() {
    // The first read starts the load, and settle lets it finish. If the list is still loading,
    // "(loading)" makes the comparison fail readably.
    container().read(taskListProvider);
    settle();
    const auto& list = container().read(taskListProvider).value();
    EXPECT_TRUE(list) << "the list has loaded";
    return list ? titles(*list) : std::vector<std::string>{"(loading)"};
  }
  // True when the profile provider holds a value, and that value is no profile.
  bool noProfile() {
    // The value is an optional of an optional: the outer one is empty while loading, the inner one
    // when there is no profile.
    container().read(currentProfileProvider);
    settle();
    const auto& profile = container().read(currentProfileProvider).value();
    return profile && !*profile;
  }
};

TEST_F(TaskLists, OpenTodosAndKnownTagsFollowTheList) {
  const TaskRow a = await(tasks().create("A #work #home"));
  // The list's first load comes from the main loop: until then both are empty.
  EXPECT_TRUE(container().read(activeTasksProvider).empty());
  EXPECT_TRUE(container().read(knownTagsProvider).empty());
  EXPECT_TRUE(container().read(taskListProvider).isLoading());
  time.advance(1s);
  const TaskRow b = await(tasks().create("B #work"));
  time.advance(1s);
  await(tasks().create("C #gym"));
  time.advance(1s);
  const TaskRow d = await(tasks().create("D #zzz #work"));
  await(tasks().complete(b.id));
  await(tasks().deleteTask(d.id));
  settle();

  EXPECT_EQ(listed(), (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_EQ(titles(container().read(activeTasksProvider)), (std::vector<std::string>{"C", "A"}));
  EXPECT_EQ(container().read(knownTagsProvider), (std::vector<std::string>{"work", "gym", "home"}))
      << "a completed todo's tags count, a deleted one's do not";
  EXPECT_EQ(a.tags, "work,home");
}

TEST_F(TaskLists, EqualCountsAreOrderedByUtf16CodeUnits) {
  // U+FF21 comes before U+1F600 in UTF-8 bytes, after it in UTF-16 code units.
  TaskRow wide, emoji, plain;
  wide.tags = "\xEF\xBC\xA1";
  emoji.tags = "\xF0\x9F\x98\x80";
  // A tag repeated within one task counts once, so all four tags tie and are ordered by UTF-16
  // units: a, b, then the emoji's surrogate pair before U+FF21.
  plain.tags = "b,a,b";
  EXPECT_EQ(rankTags({wide, emoji, plain}),
            (std::vector<std::string>{"a", "b", "\xF0\x9F\x98\x80", "\xEF\xBC\xA1"}));
}

TEST_F(TaskLists, TheListFollowsTheSignedInUser) {
  await(tasks().create("Nobody's"));
  EXPECT_EQ(listed(), std::vector<std::string>{"Nobody's"});
  auth->signIn("user-1");
  // After sign-in, rows created while signed out no longer appear.
  EXPECT_EQ(listed(), std::vector<std::string>{});
  await(tasks().create("Mine"));
  EXPECT_EQ(listed(), std::vector<std::string>{"Mine"});
  EXPECT_EQ(titles(container().read(activeTasksProvider)), std::vector<std::string>{"Mine"});
}

TEST_F(TaskLists, TheProfileIsThatOfTheSignedInUser) {
  EXPECT_TRUE(noProfile());
  auth->signIn("user-1");
  EXPECT_TRUE(noProfile());
  await(container().read(profileRepoProvider)->ensure("user-1", "Tomato"));
  settle();
  const auto& profile = container().read(currentProfileProvider).value();
  ASSERT_TRUE(profile && *profile);
  EXPECT_EQ((*profile)->nickname, "Tomato");
  // After sign-out, the profile is again empty.
  auth->signOutNow();
  EXPECT_TRUE(noProfile());
}

class AutoSync : public testing::TimerEngineTest {
 protected:
  // The recording sync service shares the fake time, so each run is recorded with the instant it
  // happened.
  AutoSync() { extraOverrides.push_back(syncServiceProvider.overrideWithValue(sync)); }
  std::shared_ptr<testing::RecordingSyncService> sync = std::make_shared<testing::RecordingSyncService>(time);
};

TEST_F(AutoSync, ABurstOfWritesLeadsToOneRun300MillisecondsAfterTheLast) {
  // Reading the trigger starts it. Writes through three repositories each restart the 300 ms wait,
  // so there is one run exactly 300 ms after the last write, and none follow.
  container().read(autoSyncTriggerProvider);
  await(tasks().create("one"));
  settle();
  time.advance(100ms);
  await(sessions().startSession(25, std::nullopt, "work"));
  settle();
  time.advance(100ms);
  await(container().read(sessionAttributionRepoProvider)->setAttribute("s", {"t"}));
  settle();
  const Instant last = time.now();
  time.advance(299ms);
  EXPECT_TRUE(sync->runs.empty());
  time.advance(1ms);
  EXPECT_EQ(sync->runs, std::vector<Instant>{last + 300ms});
  time.advance(5s);
  EXPECT_EQ(sync->runs.size(), 1u);
}

TEST_F(AutoSync, ARunsMessageIsPrintedAndAFailedRunIsDropped) {
  container().read(autoSyncTriggerProvider);
  // A run's message goes to stderr with an "[autoSync] " prefix. A failed run prints nothing but
  // is still recorded.
  sync->message = "Please log in first";
  ::testing::internal::CaptureStderr();
  await(tasks().create("one"));
  settle();
  time.advance(300ms);
  settle();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[autoSync] Please log in first\n");

  sync->fail = true;
  ::testing::internal::CaptureStderr();
  await(tasks().create("two"));
  settle();
  time.advance(300ms);
  settle();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(sync->runs.size(), 2u);
}

TEST_F(AutoSync, DisposalCancelsThePendingRun) {
  container().read(autoSyncTriggerProvider);
  await(tasks().create("one"));
  settle();
  // restart disposes the container, which cancels the pending run, and no timer is left.
  restart();
  time.advance(1s);
  EXPECT_TRUE(sync->runs.empty());
  EXPECT_EQ(time.pendingTimers(), 0u);
}

TEST_F(TaskLists, WithoutABackendTheTriggerDoesNothing) {
  // With the signed-out auth service the trigger builds no repositories and schedules no timer
  // after a write.
  account = std::make_shared<SignedOutAuthService>();
  container().read(autoSyncTriggerProvider);
  EXPECT_FALSE(container().exists(taskRepoProvider));
  EXPECT_FALSE(container().exists(pomodoroRepoProvider));
  EXPECT_FALSE(container().exists(sessionAttributionRepoProvider));
  await(tasks().create("one"));
  settle();
  EXPECT_EQ(time.pendingTimers(), 0u);
}

}  // namespace
}  // namespace kelvara
