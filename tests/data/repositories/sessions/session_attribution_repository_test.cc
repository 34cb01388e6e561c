#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/data/local/database_error.h"
#include "app/data/local/task_row.h"
#include "app/data/repositories/session_attribution_repository.h"
#include "tests/support/repos_fixture.h"

namespace kelvara {
namespace {

using std::chrono::minutes;
using testing::RepositoryTest;
using Ids = std::vector<std::string>;

class SessionAttributionRepositoryTest : public RepositoryTest {
 public:
  // A link made `age` ago, live or removed.
  void addLink(const std::string& session, const std::string& task, minutes age, bool removed = false,
               std::optional<std::string> owner = std::nullopt) {
    SessionAttributionsCompanion link;
    link.sessionId = session;
    link.taskId = task;
    // Both stamps are `age` ago; a removed link gets deletedAt one minute after it was made.
    link.createdAt = now() - age;
    link.updatedAt = now() - age;
    link.userId = std::move(owner);
    link.deletedAt = removed ? std::optional<Instant>(now() - age + minutes(1)) : std::nullopt;
    link.syncedAt = now() - age;
    await(db().insert(link));
  }
  SessionAttribution link(const std::string& session, const std::string& task) {
    auto found = await(repo.getBySessionAndTask(session, task));
    if (!found) throw std::runtime_error("no link " + session + "/" + task);
    return *found;
  }
  Ids liveTasksOf(const std::string& session) {
    Ids ids;
    // Only live links come back; sorting makes the comparison independent of order.
    for (const auto& l : await(repo.getForSessions({session}))) ids.push_back(l.taskId);
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // A todo with a stored count of completed pomodoros (stale on purpose), uploaded.
  void addTodo(const std::string& id, int64_t count) {
    TasksCompanion todo;
    todo.id = id;
    todo.title = "todo " + id;
    todo.createdAt = now() - minutes(60);
    todo.updatedAt = now() - minutes(60);
    todo.syncedAt = now() - minutes(60);
    // The count is set directly and does not match the links, so a recount is visible.
    todo.completedPomodoros = count;
    await(db().insert(todo));
  }
  int64_t countOf(const std::string& id) {
    auto work = [id](Connection& c) {
      return selectInteger(c, "SELECT completed_pomodoros FROM tasks WHERE id = ?", {id}).value_or(-1);
    };
    return await(db().run(work));
  }
  std::vector<int64_t> countsOf(const Ids& ids) {
    std::vector<int64_t> counts;
    for (const auto& id : ids) counts.push_back(countOf(id));
    return counts;
  }

  SessionAttributionRepository repo{db(), auth, time, time};
};

TEST_F(SessionAttributionRepositoryTest, TheChangedTodosAreRecountedAndMarkedForUpload) {
  addTodo("A", 5);
  addTodo("B", 0);
  addTodo("C", 9);
  addTodo("D", 3);
  addLink("s0", "A", minutes(30));
  addLink("s1", "A", minutes(20));
  addLink("s1", "C", minutes(20));
  addLink("s2", "D", minutes(20), true);
  // s1 had A and C, so those are reported as removed, oldest first, then B and D as added. Counts
  // follow: A 1 (s0), B 1, C 0, and D 1, because D's s2 link is removed and does not count.
  EXPECT_EQ(await(repo.setAttribute("s1", {"B", "D"})), (Ids{"A", "C", "B", "D"}));
  // Each count is the todo's live links after the change.
  EXPECT_EQ(countsOf({"A", "B", "C", "D"}), (std::vector<int64_t>{1, 1, 0, 1}));
  auto stampOf = [&](const std::string& id) {
    auto work = [id](Connection& c) {
      return selectRow<TasksTable>(c, "WHERE id = ?", {id});
    };
    return await(db().run(work));
  };
  for (const char* id : {"A", "B", "C", "D"}) {
    const auto row = stampOf(id);
    ASSERT_TRUE(row) << id;
    EXPECT_EQ(row->updatedAt, now()) << id;
    EXPECT_EQ(row->syncedAt, std::nullopt) << id;
  }
  // Nothing changed, nothing recounted.
  addTodo("E", 4);
  EXPECT_EQ(await(repo.setAttribute("s1", {"B", "D"})), Ids{});
  EXPECT_EQ(countOf("E"), 4);
}

TEST_F(SessionAttributionRepositoryTest, ARefusedRecountLeavesLinksAndCountsAsTheyWere) {
  addTodo("A", 2);
  addTodo("B", 0);
  addLink("s0", "A", minutes(30));
  addLink("s1", "A", minutes(20));
  // The store refuses the count of B, after the links have been written.
  await(db().execute(
      "CREATE TRIGGER refuse_count BEFORE UPDATE OF completed_pomodoros ON tasks WHEN NEW.id = 'B' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  // Counting starts after the trigger exists, so only the failing call can add events.
  testing::WriteCounter counter(repo.writes());
  // The trigger's abort reaches the caller as DatabaseError, and the link changes already made are
  // undone with it.
  EXPECT_THROW(await(repo.setAttribute("s1", {"B"})), DatabaseError);
  settle();
  EXPECT_EQ(counter.count(), 0);
  EXPECT_EQ(liveTasksOf("s1"), Ids{"A"});
  // A keeps its stale 2 instead of the recount 1, and B stays 0.
  EXPECT_EQ(countsOf({"A", "B"}), (std::vector<int64_t>{2, 0}));
  // A retry finds the whole change still to do.
  await(db().execute("DROP TRIGGER refuse_count"));
  // The retry reports A removed and B added, and both counts become 1.
  EXPECT_EQ(await(repo.setAttribute("s1", {"B"})), (Ids{"A", "B"}));
  EXPECT_EQ(countsOf({"A", "B"}), (std::vector<int64_t>{1, 1}));
}

// Removals are reported in the live links' oldest-first order and additions in the wanted order,
// with duplicates dropped; a removed link that is wanted again counts as an addition.
TEST_F(SessionAttributionRepositoryTest, SetAttributeMakesTheLiveLinksTheWantedOnesAndReportsTheChanges) {
  struct Case {
    const char* name;
    Ids live;     // oldest first
    Ids removed;  // links removed earlier
    Ids wanted;
    Ids changed;  // removed ones first, then added ones
    Ids liveAfter;
  } cases[] = {
      {"the same todos", {"A", "B"}, {}, {"B", "A"}, {}, {"A", "B"}},
      {"no todos", {"B", "A", "C"}, {}, {}, {"B", "A", "C"}, {}},
      {"a todo twice", {}, {}, {"A", "A"}, {"A"}, {"A"}},
      {"one kept, one swapped", {"A", "B"}, {}, {"C", "A"}, {"B", "C"}, {"A", "C"}},
      {"added in the given order", {}, {}, {"C", "A", "B"}, {"C", "A", "B"}, {"A", "B", "C"}},
      {"a removed link revived", {"B"}, {"A"}, {"A", "B"}, {"A"}, {"A", "B"}},
      {"nothing at all", {}, {"A"}, {}, {}, {}},
  };
  // Each case gets its own session, s1, s2 and so on, so cases share no links.
  int sessionNumber = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string session = "s" + std::to_string(++sessionNumber);
    // Ages 60, 59 and so on make the first listed live link the oldest; removed links are 90
    // minutes old.
    int age = 60;
    for (const auto& task : c.live) addLink(session, task, minutes(age--));
    for (const auto& task : c.removed) addLink(session, task, minutes(90), true);
    const int64_t changesBefore = totalChanges();

    Ids changed;
    auto run = [&]() -> Task<void> { changed = co_await repo.setAttribute(session, c.wanted); };
    // One announcement exactly when something changed, none otherwise.
    EXPECT_EQ(eventsDuring(repo.writes(), run()), c.changed.empty() ? 0 : 1);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(liveTasksOf(session), c.liveAfter);
    // With nothing to change, no row is written at all.
    if (c.changed.empty()) EXPECT_EQ(totalChanges(), changesBefore);
  }
}

TEST_F(SessionAttributionRepositoryTest, LinksAreStampedAndKeepTheOwnerTheyWereMadeWith) {
  addLink("s1", "kept", minutes(30), false, "u0");
  addLink("s1", "dropped", minutes(20));
  // "back" is a removed link that u0 made.
  addLink("s1", "back", minutes(90), true, "u0");
  auth.signIn("u1");
  const Instant before = now();
  time.advance(minutes(2));

  // "dropped" is removed and "new" and "back" are added; "kept" is not reported.
  EXPECT_EQ(await(repo.setAttribute("s1", {"kept", "new", "back"})), (Ids{"dropped", "new", "back"}));

  const SessionAttribution kept = link("s1", "kept");
  EXPECT_EQ(kept.userId, "u0");
  EXPECT_EQ(kept.updatedAt, before - minutes(30));  // untouched
  EXPECT_EQ(kept.syncedAt, before - minutes(30));

  const SessionAttribution dropped = link("s1", "dropped");
  EXPECT_EQ(dropped.deletedAt, now());
  EXPECT_EQ(dropped.updatedAt, now());
  EXPECT_EQ(dropped.syncedAt, std::nullopt);
  // Removal keeps the original createdAt.
  EXPECT_EQ(dropped.createdAt, before - minutes(20));

  for (const char* task : {"new", "back"}) {
    SCOPED_TRACE(task);
    const SessionAttribution made = link("s1", task);
    EXPECT_EQ(made.createdAt, now());  // a revived link counts from its revival
    EXPECT_EQ(made.updatedAt, now());
    // A revived link takes the signed-in owner u1, not its earlier owner u0.
    EXPECT_EQ(made.userId, "u1");
    EXPECT_EQ(made.deletedAt, std::nullopt);
    EXPECT_EQ(made.syncedAt, std::nullopt);
  }
  // Four rows: kept, dropped, back and new.
  EXPECT_EQ(countRows("session_attributions"), 4);  // the revived row is the same row
}

TEST_F(SessionAttributionRepositoryTest, SignedOutLinksHaveNoOwner) {
  // Nobody is signed in here.
  EXPECT_EQ(await(repo.setAttribute("s1", {"A"})), Ids{"A"});
  EXPECT_EQ(link("s1", "A").userId, std::nullopt);
}

TEST_F(SessionAttributionRepositoryTest, AFailedSetAttributeChangesNothingAndAnnouncesNothing) {
  addLink("s1", "A", minutes(10));
  testing::WriteCounter counter(repo.writes());
  // The third statement is refused; the removal and the addition before it are undone.
  EXPECT_THROW(await(repo.setAttribute("s1", {"B", std::string("\xff")})), IntegrityError);
  settle();
  EXPECT_EQ(counter.count(), 0);
  EXPECT_EQ(liveTasksOf("s1"), Ids{"A"});
  // The addition of B was undone too, leaving no row at all.
  EXPECT_EQ(await(repo.getBySessionAndTask("s1", "B")), std::nullopt);
  // A's upload mark is unchanged, so its removal was rolled back as well.
  EXPECT_EQ(link("s1", "A").syncedAt, now() - minutes(10));
  // Asked again with a sound list, it does the whole change.
  EXPECT_EQ(await(repo.setAttribute("s1", {"B"})), (Ids{"A", "B"}));
}

TEST_F(SessionAttributionRepositoryTest, ReadsSeeEveryOwnerAndTheRightLiveness) {
  addLink("s1", "A", minutes(10), false, "u1");
  addLink("s1", "B", minutes(10), true);
  addLink("s2", "A", minutes(10));
  addLink("s3", "A", minutes(10), true, "u2");
  addLink("s3", "C", minutes(10), false, "u2");
  auth.signIn("u9");  // nobody's rows are hidden from the attribution reads

  // A is live in s1 and s2; its s3 link is removed and not counted.
  EXPECT_EQ(await(repo.countLiveForTask("A")), 2);
  EXPECT_EQ(await(repo.countLiveForTask("B")), 0);
  EXPECT_EQ(await(repo.countLiveForTask("nothing")), 0);

  Ids live;
  for (const auto& l : await(repo.getForSessions({"s1", "s3"}))) live.push_back(l.sessionId + "/" + l.taskId);
  std::sort(live.begin(), live.end());
  EXPECT_EQ(live, (Ids{"s1/A", "s3/C"}));
  // An empty list of sessions gives an empty result.
  EXPECT_TRUE(await(repo.getForSessions({})).empty());

  ASSERT_TRUE(await(repo.getBySessionAndTask("s1", "B")).has_value());  // removed, still found
  EXPECT_EQ(await(repo.getBySessionAndTask("s9", "A")), std::nullopt);

  // Nothing is waiting for upload until something changes locally; removals are uploaded too.
  EXPECT_TRUE(await(repo.getPendingSync()).empty());
  // Clearing s1 removes only the live A; the already removed B is not written, so exactly one link
  // is pending.
  await(repo.setAttribute("s1", {}));
  const auto pending = await(repo.getPendingSync());
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].taskId, "A");
  EXPECT_TRUE(pending[0].deletedAt.has_value());
}

TEST_F(SessionAttributionRepositoryTest, ApplyFromRemoteStoresTheLinkAsItComesWithoutAnnouncingIt) {
  addLink("s1", "A", minutes(5));
  SessionAttributionsCompanion remote;
  remote.sessionId = std::string("s1");
  remote.taskId = std::string("A");
  remote.createdAt = now() - minutes(60);
  remote.userId = std::string("u1");
  remote.updatedAt = now() - minutes(60);  // older than ours: the caller decided to apply it anyway
  remote.deletedAt = now() - minutes(60);
  remote.syncedAt = now();
  // No announcement, and every field in the change set replaces the stored one, createdAt
  // included.
  EXPECT_EQ(eventsDuring(repo.writes(), repo.applyFromRemote(remote)), 0);
  const SessionAttribution stored = link("s1", "A");
  EXPECT_EQ(stored.deletedAt, now() - minutes(60));
  EXPECT_EQ(stored.updatedAt, now() - minutes(60));
  EXPECT_EQ(stored.createdAt, now() - minutes(60));
  EXPECT_EQ(stored.userId, "u1");
}

}  // namespace
}  // namespace kelvara
