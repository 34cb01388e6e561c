#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/todo_repository_fixture.h"

namespace kelvara {
namespace {

using std::chrono::hours;
using std::chrono::seconds;
using testing::idsOf;
using testing::TodoRepositoryTest;
using Ids = std::vector<std::string>;
using Log = std::vector<std::string>;

// Returns a sorted copy, so comparisons ignore the order in which the repository or the reminder
// log reports ids.
Ids sorted(Ids ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Only a reminder strictly after the current instant is armed: an offset of zero counts as passed.
// Every create makes exactly one reminder call, whether it arms or disarms.
TEST_F(TodoRepositoryTest, AReminderIsArmedOnlyWhenItLiesStrictlyAhead) {
  struct Case {
    const char* name;
    std::optional<Micros> offset;  // reminder relative to now
    bool armed;
  };
  const std::vector<Case> cases = {
      {"no reminder", std::nullopt, false},    {"passed", -hours(1), false},
      {"exactly now", Micros(0), false},       {"one second ahead", seconds(1), true},
      {"months ahead", hours(24 * 200), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<DateTime> reminder;
    // The armed call's `when` must equal `now() + offset` (checked below), so converting to a
    // local `DateTime` and back loses nothing.
    if (c.offset) reminder = DateTime::localFromInstant(now() + *c.offset);
    // For an armed call the hashtags come off the title and arrive as lowercased tags, so "Call
    // #home #Family" gives the title "Call" and the tags home and family.
    const TaskRow created = await(repo.create("Call #home #Family", {.reminderAt = reminder}));
    ASSERT_EQ(reminders.calls.size(), 1u);
    const auto call = reminders.calls[0];
    // Clearing keeps each case's single call at index 0.
    reminders.calls.clear();
    EXPECT_EQ(call.taskId, created.id);
    EXPECT_EQ(call.armed, c.armed);
    if (c.armed) {
      EXPECT_EQ(call.title, "Call");
      EXPECT_EQ(call.tags, (std::vector<std::string>{"home", "family"}));
      EXPECT_FALSE(call.isSubtask);
      EXPECT_EQ(call.when, now() + *c.offset);
    }
  }

  const TaskRow parent = await(repo.create("Trip"));
  // Drops the parent's own call so that the child's call is the only one.
  reminders.calls.clear();
  const TaskRow child = await(
      repo.create("Pack #bag", {.parentId = parent.id, .reminderAt = DateTime::localFromInstant(now() + hours(2))}));
  ASSERT_EQ(reminders.calls.size(), 1u);
  EXPECT_TRUE(reminders.calls[0].armed);
  EXPECT_TRUE(reminders.calls[0].isSubtask);
  // A subtask is armed with no tags, even though its title carries "#bag".
  EXPECT_TRUE(reminders.calls[0].tags.empty());

  // Completed and deleted todos are always disarmed, whatever their reminder.
  reminders.calls.clear();
  insertTodo("done", {.isCompleted = true, .completedAt = now()});
  insertTodo("gone", {.deletedAt = now()});
  await(repo.update("done", {.reminderAt = now() + hours(3)}));
  await(repo.update("gone", {.reminderAt = now() + hours(3)}));
  // Updating a completed or deleted row disarms it rather than arming it, although the new
  // reminder lies three hours ahead.
  EXPECT_EQ(reminders.takeLog(), (Log{"-done", "-gone"}));
  (void)child;
}

// Seeds nine rows, ids prefixed with the owner or "none": one with a reminder an hour ahead, one
// an hour passed, and one completed with a passed reminder.
class OwnerTest : public TodoRepositoryTest {
 public:
  OwnerTest() {
    const Instant ahead = now() + hours(1);
    const Instant passed = now() - hours(1);
    // The empty string stands for "no owner". It is stored as a null `userId` and named with the
    // prefix "none".
    for (const std::string owner : {"", "u1", "u2"}) {
      const std::optional<std::string> user = owner.empty() ? std::nullopt : std::optional<std::string>(owner);
      const std::string o = owner.empty() ? "none" : owner;
      insertTodo(o + "-ahead", {.userId = user, .reminderAt = ahead});
      insertTodo(o + "-missed", {.userId = user, .reminderAt = passed});
      insertTodo(o + "-done", {.isCompleted = true, .completedAt = now(), .userId = user, .reminderAt = passed});
    }
  }
};

// For each owner, rescheduling arms the future reminder and disarms the passed one. It ignores the
// completed row and every other owner's rows. The missed-reminder query also returns just that
// owner's uncompleted passed row.
TEST_F(OwnerTest, RemindersAreReArmedAndMissedOnesFoundForTheCurrentOwnerOnly) {
  struct Case {
    std::optional<std::string> signedIn;
    std::string prefix;
  };
  for (const auto& c : {Case{std::nullopt, "none"}, Case{"u1", "u1"}, Case{"u2", "u2"}}) {
    SCOPED_TRACE(c.prefix);
    if (c.signedIn) {
      auth.signIn(*c.signedIn);
    } else {
      auth.signOutNow();
    }
    await(repo.rescheduleAllReminders());
    Log log = reminders.takeLog();
    // Exactly two entries: the completed row gets no call at all here.
    EXPECT_EQ(sorted(log), sorted({"+" + c.prefix + "-ahead", "-" + c.prefix + "-missed"}));
    EXPECT_EQ(idsOf(await(repo.getMissedReminders())), Ids{c.prefix + "-missed"});
  }
  // Neither rescheduling nor the missed-reminder query announces a write.
  EXPECT_EQ(takeWrites(), 0);
}

TEST_F(OwnerTest, MarkRemindedRecordsTheAnnouncementWithoutQueueingAnUpload) {
  // Marks every row as synced, so any change to `syncedAt` would show.
  exec("UPDATE tasks SET synced_at = 1");
  const Instant edited = todo("none-missed").updatedAt;
  // Moves the clock on, so `lastRemindedAt` can be told apart from the row's edit time.
  time.advance(seconds(20));
  // A repeated id is accepted. Once marked, the row no longer counts as missed.
  await(repo.markReminded({"none-missed", "none-missed"}));
  EXPECT_TRUE(await(repo.getMissedReminders()).empty());
  const TaskRow marked = todo("none-missed");
  EXPECT_EQ(marked.lastRemindedAt, now());
  EXPECT_EQ(marked.updatedAt, edited);  // a newer remote edit must still win
  EXPECT_EQ(marked.syncedAt, fromUnixSeconds(1));
  EXPECT_EQ(takeWrites(), 0);
}

TEST_F(OwnerTest, ReadsShowTheCurrentOwnersRowsAndNewRowsTakeTheOwner) {
  // With nobody signed in, the no-owner rows are returned. An explicit owner argument overrides
  // the current one. Completed rows are left out of the active list.
  EXPECT_EQ(sorted(idsOf(await(repo.getAllActive()))), sorted({"none-ahead", "none-missed"}));
  EXPECT_EQ(sorted(idsOf(await(repo.getAllActive("u2")))), sorted({"u2-ahead", "u2-missed"}));
  auth.signIn("u1");
  EXPECT_EQ(sorted(idsOf(await(repo.getAllActive()))), sorted({"u1-ahead", "u1-missed"}));
  // The completed rows were stamped with `now()` and the clock has not moved, so a range whose
  // ends are both `now()` includes them.
  EXPECT_EQ(idsOf(await(repo.getCompletedByDateRange(now(), now()))), Ids{"u1-done"});
  std::vector<TaskRow> watched;
  // Unlike `getAllActive`, the watch includes completed rows, so u1 has three.
  auto subscription = repo.watchAll("u1").listen([&](const auto& rows) { watched = rows; });
  settle();
  EXPECT_EQ(sorted(idsOf(watched)), sorted({"u1-ahead", "u1-missed", "u1-done"}));

  // A row created while u1 is signed in takes u1 as its owner.
  const TaskRow mine = await(repo.create("mine"));
  EXPECT_EQ(mine.userId, "u1");
  settle();
  EXPECT_EQ(watched.size(), 4u) << "the watched list follows the repository's writes";

  // Lookups by id see every owner and deleted rows.
  insertTodo("deleted", {.userId = std::string("u9"), .deletedAt = now()});
  // Lookups by id ignore owner and deletion. Unknown ids are simply absent from the map, and an
  // empty request gives an empty map.
  const auto byId = await(repo.tasksForIds({"none-ahead", "u2-done", "deleted", "missing"}));
  EXPECT_EQ(byId.size(), 3u);
  EXPECT_EQ(byId.count("missing"), 0u);
  EXPECT_EQ(byId.at("deleted").userId, "u9");
  EXPECT_TRUE(await(repo.tasksForIds({})).empty());
  EXPECT_TRUE(await(repo.getById("deleted")));
}

// Ownerless tasks, deleted and completed ones included, and ownerless series pass to the given
// user. Each gets a fresh `updatedAt` and a cleared `syncedAt`, so it uploads again. Rows with an
// owner stay untouched, and the whole claim makes one announcement.
TEST_F(OwnerTest, ClaimOrphansHandsOwnerlessRowsToTheUserAndAnnouncesOnlyAChange) {
  insertSeries("orphan-series");
  insertSeries("owned-series", {.userId = std::string("u2")});
  insertTodo("orphan-deleted", {.deletedAt = now()});
  exec("UPDATE tasks SET synced_at = 1");
  exec("UPDATE task_series SET synced_at = 1");
  // The clock moves so the bumped `updatedAt` differs from the insert time.
  time.advance(seconds(5));
  await(repo.claimOrphans("u1"));
  EXPECT_EQ(takeWrites(), 1);
  for (const char* id : {"none-ahead", "none-missed", "none-done", "orphan-deleted"}) {
    const TaskRow row = todo(id);
    EXPECT_EQ(row.userId, "u1") << id;
    EXPECT_EQ(row.updatedAt, now()) << id;
    EXPECT_FALSE(row.syncedAt) << id;
  }
  EXPECT_EQ(seriesRow("orphan-series").userId, "u1");
  EXPECT_FALSE(seriesRow("orphan-series").syncedAt);
  EXPECT_EQ(seriesRow("owned-series").userId, "u2");
  EXPECT_EQ(todo("u2-ahead").userId, "u2");

  await(repo.claimOrphans("u1"));
  EXPECT_EQ(takeWrites(), 0) << "nothing left to claim";
}

TEST_F(OwnerTest, SynchronisationPassThroughsAnnounceNothing) {
  // Leaves `u2-done` as the only unsynced task. Pending sync therefore ignores both owner and
  // completion.
  exec("UPDATE tasks SET synced_at = 1 WHERE id <> 'u2-done'");
  EXPECT_EQ(idsOf(await(repo.getPendingSync())), Ids{"u2-done"});
  insertSeries("s1", {.syncedAt = now()});
  insertSeries("s2");
  const auto pendingSeries = await(repo.getPendingSeriesSync());
  ASSERT_EQ(pendingSeries.size(), 1u);
  EXPECT_EQ(pendingSeries[0].id, "s2");

  // Rows applied from the remote side are written without being announced and without any reminder
  // call.
  await(repo.applyFromRemote({.id = "remote",
                              .title = "From elsewhere",
                              .createdAt = now(),
                              .updatedAt = now(),
                              .syncedAt = now(),
                              .tags = std::string("a,b")}));
  await(repo.applySeriesFromRemote(
      {.id = "s1", .title = "Renamed remotely", .repeatType = "weekly", .createdAt = now(), .updatedAt = now()}));
  EXPECT_EQ(todo("remote").title, "From elsewhere");
  EXPECT_EQ(seriesRow("s1").title, "Renamed remotely");
  // Returns the number of rows cleared, here 1. The cleared row is "remote", which was stored with
  // tags.
  EXPECT_EQ(await(repo.clearSyncedAtWhereTagsPresent()), 1);
  EXPECT_FALSE(todo("remote").syncedAt);
  EXPECT_EQ(takeWrites(), 0);
  EXPECT_TRUE(reminders.calls.empty());
}

}  // namespace
}  // namespace kelvara
