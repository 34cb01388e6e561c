#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/todo_repository_fixture.h"

namespace kelvara {
namespace {

using std::chrono::hours;
using std::chrono::seconds;
using testing::TodoRepositoryTest;
using Log = std::vector<std::string>;

// Both instants are taken from the fixture clock when the fixture is built, five hours either
// side. The later advances of a few seconds keep ahead in the future.
class CompletionTest : public TodoRepositoryTest {
 public:
  const Instant earlier = now() - hours(5);
  const Instant ahead = now() + hours(5);
};

TEST_F(CompletionTest, CompleteMarksTheTodoAloneAndDisarmsItsReminder) {
  insertTodo("parent", {.syncedAt = earlier, .reminderAt = ahead});
  insertTodo("child", {.parentId = std::string("parent"), .reminderAt = ahead});
  // Moving the clock makes the new stamps distinguishable from the planted ones.
  time.advance(seconds(30));
  await(repo.complete("parent"));
  const TaskRow parent = todo("parent");
  EXPECT_TRUE(parent.isCompleted);
  EXPECT_EQ(parent.completedAt, now());
  EXPECT_EQ(parent.updatedAt, now());
  EXPECT_FALSE(parent.syncedAt);
  EXPECT_FALSE(todo("child").isCompleted) << "complete leaves the sub-todos as they are";
  // Only the parent's reminder is disarmed; the child's reminder is not touched.
  EXPECT_EQ(reminders.takeLog(), Log{"-parent"});
  EXPECT_EQ(takeWrites(), 1);
  EXPECT_EQ(countRows("tasks"), 2) << "a todo without series rolls over to nothing";
}

TEST_F(CompletionTest, UncompleteReopensTheTodoAloneAndRearmsAReminderAhead) {
  insertTodo("parent", {.isCompleted = true, .completedAt = earlier});
  insertTodo("child",
             {.isCompleted = true, .completedAt = earlier, .parentId = std::string("parent"), .reminderAt = ahead});
  insertTodo("other", {.isCompleted = true, .completedAt = earlier, .parentId = std::string("parent")});
  time.advance(seconds(30));
  await(repo.uncomplete("child"));
  const TaskRow child = todo("child");
  EXPECT_FALSE(child.isCompleted);
  EXPECT_FALSE(child.completedAt);
  EXPECT_EQ(child.updatedAt, now());
  EXPECT_TRUE(todo("parent").isCompleted) << "the parent stays completed";
  EXPECT_TRUE(todo("other").isCompleted) << "siblings stay completed";
  EXPECT_EQ(testing::idsOf(await(repo.activeChildrenOf("parent"))), std::vector<std::string>{"child"});
  ASSERT_EQ(reminders.calls.size(), 1u);
  EXPECT_TRUE(reminders.calls[0].armed);
  EXPECT_TRUE(reminders.calls[0].isSubtask);
  EXPECT_EQ(reminders.calls[0].when, ahead);
  EXPECT_EQ(takeWrites(), 1);

  reminders.calls.clear();
  // The parent has no reminderAt, so reopening it yields a disarm instead of an arm.
  await(repo.uncomplete("parent"));
  EXPECT_FALSE(todo("parent").isCompleted);
  // Reopening the parent leaves both children as they were: child is already open and other is
  // still completed.
  for (const char* id : {"child", "other"}) EXPECT_EQ(todo(id).isCompleted, std::string(id) == "other") << id;
  EXPECT_EQ(reminders.takeLog(), Log{"-parent"}) << "no reminder: disarmed";
}

TEST_F(CompletionTest, CompleteWithChildrenCompletesOpenSubTodosAtTheStartTime) {
  struct Child {
    std::string id;
    bool completed;
    bool deleted;
  };
  struct Case {
    const char* name;
    std::vector<Child> children;
    Log reminderLog;
  };
  // reminderLog holds entries without the case prefix. Already completed children keep their
  // earlier completedAt but are disarmed again. Deleted children are neither completed nor
  // disarmed, and the parent comes last.
  const std::vector<Case> cases = {
      {"without children", {}, {"-p"}},
      {"open children", {{"a", false, false}, {"b", false, false}}, {"-a", "-b", "-p"}},
      {"open, completed and deleted children",
       {{"a", false, false}, {"c", true, false}, {"d", false, true}},
       {"-a", "-c", "-p"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A numeric prefix per case keeps ids apart, since rows of earlier cases stay in the table.
    const std::string prefix = std::to_string(++n) + "-";
    const std::string parent = prefix + "p";
    insertTodo(parent, {.reminderAt = ahead});
    for (const auto& child : c.children) {
      insertTodo(prefix + child.id, {.isCompleted = child.completed,
                                     .completedAt = child.completed ? std::optional<Instant>(earlier) : std::nullopt,
                                     .deletedAt = child.deleted ? std::optional<Instant>(earlier) : std::nullopt,
                                     .parentId = parent,
                                     .reminderAt = ahead});
    }
    time.advance(seconds(10));
    await(repo.completeWithChildren(parent));
    EXPECT_TRUE(todo(parent).isCompleted);
    EXPECT_EQ(todo(parent).completedAt, now());
    for (const auto& child : c.children) {
      const TaskRow row = todo(prefix + child.id);
      if (child.deleted) {
        EXPECT_FALSE(row.isCompleted) << "deleted sub-todos stay as they are";
      } else {
        EXPECT_TRUE(row.isCompleted) << child.id;
        EXPECT_EQ(row.completedAt, child.completed ? earlier : now()) << child.id;
      }
    }
    Log expected;
    // Inserts the prefix after the sign, so -a in case 2 becomes -2-a.
    for (const auto& entry : c.reminderLog) expected.push_back(entry.substr(0, 1) + prefix + entry.substr(1));
    EXPECT_EQ(reminders.takeLog(), expected);
    EXPECT_EQ(takeWrites(), 1);
  }

  await(repo.completeWithChildren("nobody"));
  EXPECT_EQ(takeWrites(), 0) << "an unknown todo: nothing at all";
  EXPECT_TRUE(reminders.calls.empty());
}

TEST_F(CompletionTest, DeleteTakesTheSubTodosAlongAndDisarmsEveryReminder) {
  insertTodo("parent", {.reminderAt = ahead});
  insertTodo("open", {.parentId = std::string("parent"), .reminderAt = ahead});
  insertTodo("done", {.isCompleted = true, .completedAt = earlier, .parentId = std::string("parent")});
  insertTodo("gone", {.deletedAt = earlier, .parentId = std::string("parent")});
  time.advance(seconds(10));
  await(repo.deleteTask("parent"));
  for (const char* id : {"parent", "open", "done", "gone"}) {
    const TaskRow row = todo(id);
    EXPECT_EQ(row.deletedAt, now()) << id << ": a child deleted before is stamped again";
    EXPECT_FALSE(row.syncedAt) << id;
  }
  const Log log = reminders.takeLog();
  // Three disarms for four rows, with the parent's last.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log.back(), "-parent") << "the sub-todos first, then the todo";
  EXPECT_EQ(takeWrites(), 1);

  insertTodo("x");
  insertTodo("y");
  // A missing id still counts toward the announced writes, so three ids give three.
  await(repo.deleteMany({"x", "missing", "y"}));
  EXPECT_TRUE(todo("x").deletedAt);
  EXPECT_TRUE(todo("y").deletedAt);
  EXPECT_EQ(takeWrites(), 3) << "one write per id";
}

// A clock one second further on at every read, which notes the thread that read it.
class TickingClock final : public Clock {
 public:
  explicit TickingClock(Instant start) : _next(start) {}
  // Returns the current value and then moves it one second on. If an operation read the clock
  // twice, its rows would carry different stamps.
  Instant now() const override {
    std::lock_guard lock(_mutex);
    _readers.push_back(std::this_thread::get_id());
    const Instant at = _next;
    _next += seconds(1);
    return at;
  }
  // True when every recorded read came from the given thread, and also when the clock was never
  // read.
  bool onlyReadFrom(std::thread::id thread) const {
    std::lock_guard lock(_mutex);
    return std::all_of(_readers.begin(), _readers.end(), [&](auto reader) { return reader == thread; });
  }

 private:
  // The fields are mutable because now() is const. The mutex guards them because reads may come
  // from any thread.
  mutable std::mutex _mutex;
  mutable Instant _next;
  mutable std::vector<std::thread::id> _readers;
};

// An operation reads "now" once, on the calling thread, and stamps every row it writes with
// that one instant (the transaction runs on the worker, which never reads the clock).
TEST_F(CompletionTest, AnOperationStampsEveryRowWithOneInstantReadOnTheCallingThread) {
  struct Case {
    const char* name;
    std::function<Task<void>(TaskRepository&)> operation;
    std::function<std::optional<Instant>(const TaskRow&)> stamp;
  };
  const std::vector<Case> cases{
      {"delete", [](TaskRepository& r) { return r.deleteTask("parent"); },
       [](const TaskRow& row) { return row.deletedAt; }},
      {"complete with children", [](TaskRepository& r) { return r.completeWithChildren("parent"); },
       [](const TaskRow& row) { return std::optional<Instant>(row.updatedAt); }},
      {"claim orphans", [](TaskRepository& r) { return r.claimOrphans("u1"); },
       [](const TaskRow& row) { return std::optional<Instant>(row.updatedAt); }},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string parent = "parent";
    const std::vector<std::string> ids{parent, "child-a", "child-b"};
    await(db().execute("DELETE FROM tasks"));
    insertTodo(parent);
    insertTodo("child-a", {.parentId = parent});
    insertTodo("child-b", {.parentId = parent});
    // Starting round hours ahead puts every stamp past the fixture's now and apart from the
    // previous case's stamps.
    TickingClock clock(now() + hours(++round));
    // A second repository on the same database and collaborators that differs only in its clock.
    TaskRepository ticking{db(), auth, clock, time, reminders};
    await(c.operation(ticking));
    EXPECT_TRUE(clock.onlyReadFrom(std::this_thread::get_id())) << "the worker read the clock";
    const std::optional<Instant> first = c.stamp(todo(parent));
    ASSERT_TRUE(first);
    EXPECT_GT(*first, now()) << "stamped by this operation";
    // Each of the three rows must carry the same instant as the parent.
    for (const auto& id : ids) EXPECT_EQ(c.stamp(todo(id)), first) << id;
  }
}

TEST_F(CompletionTest, UpdateAppliesTheChangeSetWithTheChangeStamp) {
  insertTodo("t", {.syncedAt = earlier, .tags = std::string("old")});
  time.advance(seconds(10));
  // The change set carries its own updatedAt and syncedAt, which the repository overrides.
  await(repo.update("t", {.title = "New #title", .updatedAt = earlier, .syncedAt = earlier, .reminderAt = ahead}));
  const TaskRow row = todo("t");
  EXPECT_EQ(row.title, "New #title") << "tags are not parsed again";
  EXPECT_EQ(row.tags, "old");
  EXPECT_EQ(row.updatedAt, now()) << "the stamp replaces the caller's values";
  EXPECT_FALSE(row.syncedAt);
  ASSERT_EQ(reminders.calls.size(), 1u);
  EXPECT_TRUE(reminders.calls[0].armed);
  EXPECT_EQ(reminders.calls[0].title, "New #title");
  // The reminder takes the stored tags split into a list, not tags parsed from the new title.
  EXPECT_EQ(reminders.calls[0].tags, std::vector<std::string>{"old"});
  EXPECT_FALSE(reminders.calls[0].isSubtask);
  EXPECT_EQ(takeWrites(), 1);

  await(repo.setCompletedPomodoros("t", 4));
  EXPECT_EQ(todo("t").completedPomodoros, 4);
  EXPECT_EQ(takeWrites(), 1);
}

TEST_F(CompletionTest, WritesToAnUnknownIdChangeNothingAndAreStillAnnounced) {
  insertTodo("t");
  // Every operation targets an id that no row holds.
  const std::vector<std::pair<const char*, std::function<Task<void>()>>> operations = {
      {"update", [&] { return repo.update("missing", {.title = "x"}); }},
      {"complete", [&] { return repo.complete("missing"); }},
      {"uncomplete", [&] { return repo.uncomplete("missing"); }},
      {"togglePin", [&] { return repo.togglePin("missing", true); }},
      {"delete", [&] { return repo.deleteTask("missing"); }},
  };
  const int64_t changesBefore = totalChanges();
  for (const auto& [name, operation] : operations) {
    await(operation());
    EXPECT_EQ(takeWrites(), 1) << name;
  }
  EXPECT_EQ(totalChanges(), changesBefore) << "no row changed";
  EXPECT_EQ(countRows("tasks"), 1);
}

// A recount announces only a change: each announcement starts a synchronisation run, whose
// recount would announce again.
TEST_F(CompletionTest, ARecountThatChangesNoCountIsNotAnnounced) {
  insertTodo("t");
  await(repo.setCompletedPomodoros("t", 2));
  EXPECT_EQ(takeWrites(), 1);
  const int64_t changesBefore = totalChanges();
  // The same value again, then an unknown id: neither changes a row, so neither is announced.
  await(repo.setCompletedPomodoros("t", 2));
  await(repo.setCompletedPomodoros("missing", 2));
  EXPECT_EQ(takeWrites(), 0);
  EXPECT_EQ(totalChanges(), changesBefore);
}

}  // namespace
}  // namespace kelvara
