#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/data/local/schema.h"
#include "app/data/local/session_attribution_dao.h"
#include "app/data/local/task_dao.h"
#include "app/data/local/task_series_dao.h"
#include "tests/support/store_fixture.h"

namespace kelvara {
namespace {

using testing::StoreTest;
using Ids = std::vector<std::string>;

// One seeded instant for created, completed and deleted times; tests add offsets to it where order
// matters.
const Instant kCreated = fromUnixSeconds(1'700'000'000);

// Ids keep result order, so list comparisons also check ordering.
Ids idsOf(const std::vector<TaskRow>& rows) {
  Ids ids;
  for (const auto& row : rows) ids.push_back(row.id);
  return ids;
}

// Takes its argument by value and returns the sorted copy, for results whose order is not checked.
Ids sorted(Ids ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

class TaskDaoTest : public StoreTest {
 public:
  // A todo with the given slots; id, title and times are filled in when not given.
  void add(std::string id, TasksCompanion rest = {}) {
    // title, createdAt and updatedAt get defaults only when absent; the id always comes from the
    // argument.
    if (!rest.title.present()) rest.title = "todo " + id;
    if (!rest.createdAt.present()) rest.createdAt = kCreated;
    if (!rest.updatedAt.present()) rest.updatedAt = kCreated;
    rest.id = std::move(id);
    // Inserted through the generic insert, so seeding does not depend on the DAO's upsert.
    await(db().insert(rest));
  }
  TaskRow row(const std::string& id) {
    auto found = await(tasks.getById(id));
    // Fails the test with an exception naming the missing id.
    if (!found) throw std::runtime_error("no todo " + id);
    return *found;
  }

  TaskDao tasks{db(), time};
};

TEST_F(TaskDaoTest, OwnerScopedReadsSeeOnlyTheOwnersRows) {
  const Instant due = now() - std::chrono::minutes(5);
  for (const char* owner : {"", "u1", "u2"}) {
    const std::string o = owner;
    // The empty owner becomes an absent user id, so the first pair, "open-" and "done-", has no
    // owner.
    const Value<std::optional<std::string>> user = o.empty() ? std::optional<std::string>() : o;
    add("open-" + o, {.userId = user, .reminderAt = due});
    add("done-" + o, {.isCompleted = true, .completedAt = kCreated, .userId = user});
  }
  // nullopt selects owner-less rows; every other owner selects only its own pair.
  struct Case {
    std::optional<std::string> owner;
    std::string suffix;
  } cases[] = {{std::nullopt, ""}, {"u1", "u1"}, {"u2", "u2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suffix);
    EXPECT_EQ(idsOf(await(tasks.getAllActive(c.owner))), Ids{"open-" + c.suffix});
    EXPECT_EQ(idsOf(await(tasks.getCompletedByDateRange(kCreated, kCreated, c.owner))), Ids{"done-" + c.suffix});
    EXPECT_EQ(idsOf(await(tasks.getMissedReminders(c.owner))), Ids{"open-" + c.suffix});
    std::vector<TaskRow> watched;
    auto subscription = tasks.watchAll(c.owner).listen([&](const auto& rows) { watched = rows; });
    settle();
    EXPECT_EQ(sorted(idsOf(watched)), sorted({"open-" + c.suffix, "done-" + c.suffix}));
  }
  EXPECT_EQ(idsOf(await(tasks.getMissedReminders())), Ids{"open-"}) << "no owner given: owner-less rows only";
}

TEST_F(TaskDaoTest, ActiveListsArePinnedFirstThenSortOrderThenNewestCreated) {
  // Expected below: pinned before plain, a tie at sortOrder 5000 broken by the newer createdAt,
  // then sortOrder ascending.
  add("plain-2000", {.sortOrder = int64_t{2000}});
  add("plain-1000", {.sortOrder = int64_t{1000}});
  add("pinned-older", {.isPinned = true, .sortOrder = int64_t{5000}, .createdAt = kCreated});
  add("pinned-newer", {.isPinned = true, .sortOrder = int64_t{5000}, .createdAt = kCreated + std::chrono::seconds(1)});
  add("completed", {.isCompleted = true, .sortOrder = int64_t{0}});
  add("deleted", {.deletedAt = kCreated});

  EXPECT_EQ(idsOf(await(tasks.getAllActive())), (Ids{"pinned-newer", "pinned-older", "plain-1000", "plain-2000"}));
  std::vector<TaskRow> watched;
  auto subscription = tasks.watchAll(std::nullopt).listen([&](const auto& rows) { watched = rows; });
  settle();
  EXPECT_EQ(idsOf(watched), (Ids{"pinned-newer", "pinned-older", "completed", "plain-1000", "plain-2000"}));
}

TEST_F(TaskDaoTest, WatchAllDeliversOnListenAndOnceAfterEachWrite) {
  add("a");
  std::vector<std::vector<TaskRow>> deliveries;
  auto subscription = tasks.watchAll(std::nullopt).listen([&](const auto& rows) { deliveries.push_back(rows); });
  EXPECT_TRUE(deliveries.empty()) << "delivered on the main loop, not inside listen()";
  settle();
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_EQ(idsOf(deliveries[0]), Ids{"a"});

  // A write to tasks brings one more delivery.
  await(tasks.partialUpdate("a", {.title = "renamed"}));
  settle();
  ASSERT_EQ(deliveries.size(), 2u);
  EXPECT_EQ(deliveries[1][0].title, "renamed");

  await(db().insertOrReplace({.key = "locale", .value = "en"}));  // another table
  EXPECT_EQ(await(tasks.partialUpdate("missing", {.title = "x"})), 0);  // matched nothing
  settle();
  EXPECT_EQ(deliveries.size(), 2u);

  await(tasks.softDelete("a", now()));
  settle();
  ASSERT_EQ(deliveries.size(), 3u);
  EXPECT_TRUE(deliveries[2].empty());

  // After reset, the listener receives nothing more.
  subscription.reset();
  add("b");
  settle();
  EXPECT_EQ(deliveries.size(), 3u);
}

TEST_F(TaskDaoTest, WatchAllEndsOnTheLatestListWhenWritesComeFaster) {
  std::vector<size_t> sizes;
  auto subscription = tasks.watchAll(std::nullopt).listen([&](const auto& rows) { sizes.push_back(rows.size()); });
  settle();
  int written = 0;
  for (int i = 0; i < 10; ++i) {
    // Ten detached inserts that are not awaited one by one, so their notices may arrive together.
    detach([](AppDatabase& d, int n, int& count) -> Task<void> {
      auto change = TasksCompanion::insert("t" + std::to_string(n), "todo", kCreated, kCreated);
      co_await d.insert(std::move(change));
      ++count;
    }(db(), i, written));
  }
  while (written < 10) g_main_context_iteration(nullptr, TRUE);
  settle();
  ASSERT_FALSE(sizes.empty());
  // Deliveries may be merged, but the last one holds all ten rows; there are at most the initial
  // list plus one per write.
  EXPECT_EQ(sizes.back(), 10u);
  EXPECT_LE(sizes.size(), 11u);
}

TEST_F(TaskDaoTest, ReadsByIdIncludeDeletedRows) {
  add("a", {.deletedAt = kCreated});
  add("b");
  EXPECT_TRUE(await(tasks.getById("a")));
  EXPECT_FALSE(await(tasks.getById("missing")));
  // Deleted rows are returned, duplicates collapse into one row, and unknown ids are dropped.
  EXPECT_EQ(sorted(idsOf(await(tasks.getByIds({"a", "b", "a", "missing"})))), (Ids{"a", "b"}));
  // 40,000 copies of "b" plus "a": even this long list returns just the two distinct rows.
  std::vector<std::string> many(40'000, "b");
  many.push_back("a");
  EXPECT_EQ(await(tasks.getByIds(many)).size(), 2u);
}

TEST_F(TaskDaoTest, EmptyIdListsRunNoStatement) {
  add("a");
  db().close();  // any statement would now raise
  // Each call below gets an empty list and returns without error on the closed database.
  EXPECT_TRUE(await(tasks.getByIds({})).empty());
  await(tasks.upsertMany({}));
  await(tasks.markReminded({}));
  await(tasks.updateSortOrders({}));
  // Shows the database really is closed: a real read raises DatabaseClosedError.
  EXPECT_THROW(await(tasks.getById("a")), DatabaseClosedError);
}

TEST_F(TaskDaoTest, StoredStampsOfAKeyListAreReadInOneStatementForPlainAndCompositeKeys) {
  add("a", {.updatedAt = kCreated + std::chrono::seconds(5)});
  add("it's \"quoted\"", {.updatedAt = kCreated + std::chrono::seconds(7)});
  add("gone", {.updatedAt = kCreated, .deletedAt = kCreated});
  const auto todos = await(db().run([](Connection& c) {
    // Keys with one column: missing and repeated keys are dropped, the deleted "gone" is kept, and
    // the quotes in an id are matched as given.
    return storedUpdatedAt<TasksTable>(c, {{"a"}, {"missing"}, {"it's \"quoted\""}, {"gone"}, {"a"}});
  }));
  EXPECT_EQ(todos, (std::map<RowKey, Instant>{{{"a"}, kCreated + std::chrono::seconds(5)},
                                              {{"it's \"quoted\""}, kCreated + std::chrono::seconds(7)},
                                              {{"gone"}, kCreated}}));

  SessionAttributionDao attributionDao(db(), time);
  for (const auto& [session, task] : {std::pair{"s1", "t1"}, {"s1", "t2"}, {"s2", "t1"}}) {
    SessionAttributionsCompanion row;
    row.sessionId = session;
    row.taskId = task;
    row.createdAt = kCreated;
    // session[1] - '0' is 1 for "s1" and 2 for "s2", so the stored times are +1 s, +1 s and +2 s.
    row.updatedAt = kCreated + std::chrono::seconds(session[1] - '0');
    await(attributionDao.upsert(row));
  }
  // A pair matches only as a pair: (s2, t2) crosses two stored keys.
  const auto pairs = await(db().run([](Connection& c) {
    return storedUpdatedAt<SessionAttributionsTable>(c, {{"s1", "t2"}, {"s2", "t2"}, {"s2", "t1"}});
  }));
  EXPECT_EQ(pairs, (std::map<RowKey, Instant>{{{"s1", "t2"}, kCreated + std::chrono::seconds(1)},
                                              {{"s2", "t1"}, kCreated + std::chrono::seconds(2)}}));
  // An empty key list gives an empty map.
  EXPECT_TRUE(await(db().run([](Connection& c) { return storedUpdatedAt<TasksTable>(c, {}); })).empty());
}

TEST_F(TaskDaoTest, UpsertAllWritesInOrderOverThePresentColumnsOnly) {
  // notes and sortOrder are set here but are not among the columns of the insert() changes below.
  add("kept", {.notes = "long note", .sortOrder = 3});
  // Sets lastRemindedAt, a column that no change in the batch carries.
  await(tasks.markReminded({"kept"}));
  const auto reminded = row("kept").lastRemindedAt;
  ASSERT_TRUE(reminded);
  std::vector<TasksCompanion> changes{
      TasksCompanion::insert("new", "New", kCreated, kCreated),
      TasksCompanion::insert("kept", "Renamed", kCreated, kCreated + std::chrono::seconds(1)),
      // Other columns: a statement of its own; the same key again, the later change wins.
      TasksCompanion::insert("new", "New again", kCreated, kCreated, {.notes = "note"}),
      TasksCompanion::insert("last", "Last", kCreated, kCreated),
  };
  const int64_t before = totalChanges();
  await(db().upsertAll(changes));
  // One row change per entry in the list, with the repeated "new" counted each time.
  EXPECT_EQ(totalChanges() - before, 4);
  EXPECT_EQ(row("new").title, "New again");
  EXPECT_EQ(row("kept").title, "Renamed");
  EXPECT_EQ(row("kept").notes, "long note");    // insert() leaves notes absent
  EXPECT_EQ(row("kept").lastRemindedAt, reminded);  // no column of the change
  EXPECT_EQ(row("last").title, "Last");

  // A change set the file refuses writes none of the batch.
  exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON tasks WHEN NEW.title = 'Refused' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  changes = {TasksCompanion::insert("first", "First", kCreated, kCreated),
             TasksCompanion::insert("second", "Refused", kCreated, kCreated)};
  EXPECT_ANY_THROW(await(db().upsertAll(changes)));
  // "first" was not written either: the batch is all or nothing.
  EXPECT_FALSE(await(tasks.getById("first")));
}

TEST_F(TaskDaoTest, ChildrenReads) {
  add("parent");
  add("open", {.parentId = "parent"});
  add("done", {.isCompleted = true, .parentId = "parent"});
  add("gone", {.deletedAt = kCreated, .parentId = "parent"});
  add("other", {.parentId = "elsewhere"});
  // getChildren keeps completed children and leaves out deleted ones; getActiveChildren leaves out
  // completed ones too.
  EXPECT_EQ(sorted(idsOf(await(tasks.getChildren("parent")))), (Ids{"done", "open"}));
  EXPECT_EQ(idsOf(await(tasks.getActiveChildren("parent"))), Ids{"open"});
}

TEST_F(TaskDaoTest, SortOrderBoundsCountEveryOwnerAndCompletedRowsButNotDeletedOnes) {
  // With an empty table there are no bounds at all: nullopt rather than 0.
  EXPECT_EQ(await(tasks.getMaxSortOrder(false, std::nullopt)), std::nullopt);
  EXPECT_EQ(await(tasks.getMinSortOrder(std::nullopt)), std::nullopt);
  add("a", {.sortOrder = int64_t{1000}});
  add("b", {.isCompleted = true, .sortOrder = int64_t{3000}, .userId = "u1"});
  add("c", {.sortOrder = int64_t{-500}, .userId = "u2"});
  add("d", {.sortOrder = int64_t{9000}, .deletedAt = kCreated});
  add("e", {.isPinned = true, .sortOrder = int64_t{7000}});
  add("f", {.sortOrder = int64_t{-9000}, .parentId = "a"});
  add("g", {.sortOrder = int64_t{4000}, .parentId = "a"});
  // Top level, not pinned: a 1000, b 3000 (completed, owner u1) and c -500 (owner u2); d 9000 is
  // deleted, so the max is 3000. Pinned at top level: e 7000. Under a: f -9000 and g 4000 give
  // 4000, and with no pinned child the result is nullopt.
  struct Case {
    bool pinned;
    std::optional<std::string> parent;
    std::optional<int64_t> max;
  } cases[] = {{false, std::nullopt, 3000}, {true, std::nullopt, 7000}, {false, "a", 4000}, {true, "a", std::nullopt}};
  for (const auto& c : cases) {
    EXPECT_EQ(await(tasks.getMaxSortOrder(c.pinned, c.parent)), c.max) << c.pinned << " " << c.parent.value_or("-");
  }
  // The top-level minimum is c's -500 even though c has an owner; under a it is f's -9000.
  EXPECT_EQ(await(tasks.getMinSortOrder(std::nullopt)), -500);
  EXPECT_EQ(await(tasks.getMinSortOrder("a")), -9000);
}

TEST_F(TaskDaoTest, Occurrences) {
  add("mar-2", {.seriesId = "s", .occurrenceDate = "2025-03-02"});
  add("mar-1", {.isCompleted = true, .seriesId = "s", .occurrenceDate = "2025-03-01"});
  add("mar-1-again", {.seriesId = "s", .occurrenceDate = "2025-03-01"});
  add("mar-3-gone", {.deletedAt = kCreated, .seriesId = "s", .occurrenceDate = "2025-03-03"});
  add("other", {.seriesId = "t", .occurrenceDate = "2025-03-02"});

  // Two rows share 2025-03-01; only the date of the row returned is checked.
  const auto first = await(tasks.getOccurrenceOn("s", "2025-03-01"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->occurrenceDate, "2025-03-01");
  // The only row on 2025-03-03 is deleted.
  EXPECT_FALSE(await(tasks.getOccurrenceOn("s", "2025-03-03")));
  const Ids ordered = idsOf(await(tasks.getOccurrences("s")));
  ASSERT_EQ(ordered.size(), 3u);
  // Three rows of series s remain once the deleted one is left out, and "mar-2" comes after both
  // rows dated 2025-03-01.
  EXPECT_EQ(ordered[2], "mar-2");
  // The count includes the completed occurrence and leaves out the deleted one and series t.
  EXPECT_EQ(await(tasks.countOccurrences("s")), 3);
  EXPECT_EQ(await(tasks.countOccurrences("none")), 0);
}

TEST_F(TaskDaoTest, CompletedRangeIncludesBothBoundsNewestFirst) {
  const Instant from = fromUnixSeconds(1000), to = fromUnixSeconds(2000);
  add("before", {.isCompleted = true, .completedAt = from - std::chrono::seconds(1)});
  add("at-from", {.isCompleted = true, .completedAt = from});
  add("middle", {.isCompleted = true, .completedAt = fromUnixSeconds(1500)});
  add("at-to", {.isCompleted = true, .completedAt = to});
  add("after", {.isCompleted = true, .completedAt = to + std::chrono::seconds(1)});
  add("open-with-time", {.completedAt = fromUnixSeconds(1500)});
  add("deleted", {.isCompleted = true, .completedAt = fromUnixSeconds(1500), .deletedAt = kCreated});
  EXPECT_EQ(idsOf(await(tasks.getCompletedByDateRange(from, to, std::nullopt))),
            (Ids{"at-to", "middle", "at-from"}));
}

TEST_F(TaskDaoTest, MissedReminders) {
  const Instant t = now();
  add("due-now", {.reminderAt = t});
  add("due-earlier", {.reminderAt = t - std::chrono::hours(1)});
  // Reminded at exactly its reminder time, so it is left out.
  add("reminded-already", {.reminderAt = t - std::chrono::hours(2), .lastRemindedAt = t - std::chrono::hours(2)});
  // Last reminded an hour before its reminder time, so it is counted again.
  add("reminded-before-reset", {.reminderAt = t - std::chrono::hours(3), .lastRemindedAt = t - std::chrono::hours(4)});
  add("future", {.reminderAt = t + std::chrono::seconds(1)});
  add("completed", {.isCompleted = true, .reminderAt = t});
  add("deleted", {.deletedAt = kCreated, .reminderAt = t});
  add("someone-elses", {.userId = "u1", .reminderAt = t});
  add("no-reminder");
  EXPECT_EQ(idsOf(await(tasks.getMissedReminders())), (Ids{"reminded-before-reset", "due-earlier", "due-now"}));
}

TEST_F(TaskDaoTest, MarkRemindedStampsOnceAndLeavesTheUploadMark) {
  add("a", {.syncedAt = kCreated});
  add("b", {.syncedAt = std::nullopt});
  add("c");
  time.jump(std::chrono::minutes(3));
  const int64_t before = totalChanges();
  await(tasks.markReminded({"a", "a", "b"}));
  EXPECT_EQ(totalChanges() - before, 2);
  for (const char* id : {"a", "b"}) {
    EXPECT_EQ(row(id).lastRemindedAt, fromUnixSeconds(toStoredSeconds(now())));
    EXPECT_EQ(row(id).updatedAt, kCreated);  // a newer remote edit must still win
  }
  EXPECT_EQ(row("a").syncedAt, kCreated);
  // "c" was not listed.
  EXPECT_EQ(row("c").lastRemindedAt, std::nullopt);
}

TEST_F(TaskDaoTest, DeleteStampsChildrenByParentAlone) {
  add("parent", {.syncedAt = kCreated});
  add("live", {.syncedAt = kCreated, .parentId = "parent"});
  add("gone", {.deletedAt = kCreated, .syncedAt = kCreated, .parentId = "parent"});
  time.jump(std::chrono::hours(1));
  const Instant stamp = fromUnixSeconds(toStoredSeconds(now()));
  // Selected by parent alone, so the already-deleted "gone" is stamped again: two rows.
  EXPECT_EQ(await(tasks.softDeleteChildren("parent", now())), 2);
  EXPECT_EQ(await(tasks.softDelete("parent", now())), 1);
  for (const char* id : {"parent", "live", "gone"}) {
    const TaskRow r = row(id);
    EXPECT_EQ(r.deletedAt, stamp) << id;
    EXPECT_EQ(r.updatedAt, stamp) << id;
    // All three now carry the same stamp and wait for upload.
    EXPECT_EQ(r.syncedAt, std::nullopt) << id;
  }
  EXPECT_EQ(await(tasks.softDelete("missing", now())), 0);
}

TEST_F(TaskDaoTest, MarkChildrenCompletedSkipsCompletedAndDeletedChildren) {
  const Instant earlier = fromUnixSeconds(5000);
  add("open", {.syncedAt = kCreated, .parentId = "p"});
  add("done", {.isCompleted = true, .completedAt = earlier, .syncedAt = kCreated, .parentId = "p"});
  add("gone", {.deletedAt = kCreated, .syncedAt = kCreated, .parentId = "p"});
  const Instant at = now() - std::chrono::minutes(1);
  // Only the open child is changed: one row.
  EXPECT_EQ(await(tasks.markChildrenCompleted("p", at, now())), 1);
  const TaskRow open = row("open");
  EXPECT_TRUE(open.isCompleted);
  // completedAt is the given time at, rounded to stored seconds, not now.
  EXPECT_EQ(open.completedAt, fromUnixSeconds(toStoredSeconds(at)));
  EXPECT_EQ(open.syncedAt, std::nullopt);
  // The child that was already completed keeps its earlier time and its upload mark.
  EXPECT_EQ(row("done").completedAt, earlier);
  EXPECT_EQ(row("done").syncedAt, kCreated);
  EXPECT_FALSE(row("gone").isCompleted);
}

TEST_F(TaskDaoTest, ClaimOrphansTakesDeletedOwnerlessRowsToo) {
  add("mine", {.syncedAt = kCreated});
  add("mine-deleted", {.deletedAt = kCreated, .syncedAt = kCreated});
  add("theirs", {.userId = "u2", .syncedAt = kCreated});
  time.jump(std::chrono::hours(2));
  // Both owner-less rows are claimed, deleted or not; the u2 row is skipped.
  EXPECT_EQ(await(tasks.claimOrphans("u1", now())), 2);
  for (const char* id : {"mine", "mine-deleted"}) {
    EXPECT_EQ(row(id).userId, "u1");
    EXPECT_EQ(row(id).syncedAt, std::nullopt);
    EXPECT_EQ(row(id).updatedAt, fromUnixSeconds(toStoredSeconds(now())));
  }
  EXPECT_EQ(row("theirs").userId, "u2");
  EXPECT_EQ(row("theirs").syncedAt, kCreated);
}

TEST_F(TaskDaoTest, ClearSyncedAtWhereTagsPresentQueuesTaggedRowsOnly) {
  add("tagged", {.syncedAt = kCreated, .tags = "work,home"});
  add("empty-tags", {.syncedAt = kCreated, .tags = ""});
  add("no-tags", {.syncedAt = kCreated});
  // Only non-empty tags count; rows with "" or no tags are left alone.
  EXPECT_EQ(await(tasks.clearSyncedAtWhereTagsPresent()), 1);
  EXPECT_EQ(row("tagged").syncedAt, std::nullopt);
  // updatedAt stays the same, so only the upload mark changes.
  EXPECT_EQ(row("tagged").updatedAt, kCreated);
  EXPECT_EQ(row("empty-tags").syncedAt, kCreated);
  EXPECT_EQ(row("no-tags").syncedAt, kCreated);
}

TEST_F(TaskDaoTest, PendingSyncIncludesDeletedRowsOfEveryOwner) {
  add("a");
  add("b", {.userId = "u1", .deletedAt = kCreated});
  add("c", {.syncedAt = kCreated});
  // Pending means no syncedAt, whatever the owner or deletion: a and b.
  EXPECT_EQ(sorted(idsOf(await(tasks.getPendingSync()))), (Ids{"a", "b"}));
}

TEST_F(TaskDaoTest, UpsertOfAPartialChangeSetKeepsTheOtherColumns) {
  await(tasks.upsert(TasksCompanion::insert("a", "Write", kCreated, kCreated,
                                            {.notes = "draft", .sortOrder = int64_t{1000}, .tags = "work"})));
  auto again = TasksCompanion::insert("a", "Write the report", kCreated, kCreated + std::chrono::seconds(5),
                                      {.isPinned = true, .tags = std::nullopt});
  await(tasks.upsert(again));
  const TaskRow r = row("a");
  EXPECT_EQ(r.title, "Write the report");
  EXPECT_TRUE(r.isPinned);
  // The explicit nullopt clears the column, while the absent ones keep their values below.
  EXPECT_EQ(r.tags, std::nullopt);
  EXPECT_EQ(r.notes, "draft");
  EXPECT_EQ(r.sortOrder, 1000);
  EXPECT_EQ(countRows("tasks"), 1);

  // With no times given, the change is refused and no row is written.
  EXPECT_THROW(await(tasks.upsert(TasksCompanion{.id = "b", .title = "no times"})), IntegrityError);
  EXPECT_EQ(countRows("tasks"), 1);
}

TEST_F(TaskDaoTest, UpsertManyReplacesWholeRowsAtomically) {
  add("a", {.notes = "old notes", .isPinned = true, .sortOrder = int64_t{3000}});
  std::vector<TasksCompanion> batch{TasksCompanion::insert("a", "Replaced", kCreated, kCreated),
                                    TasksCompanion::insert("b", "New", kCreated, kCreated)};
  await(tasks.upsertMany(batch));
  const TaskRow a = row("a");
  EXPECT_EQ(a.title, "Replaced");
  EXPECT_EQ(a.notes, std::nullopt);
  EXPECT_FALSE(a.isPinned);
  // Whole-row replace: columns absent from the change fall back to null, false and 0.
  EXPECT_EQ(a.sortOrder, 0);
  EXPECT_EQ(countRows("tasks"), 2);

  exec("CREATE TEMP TRIGGER refuse_c BEFORE INSERT ON tasks WHEN NEW.id = 'c' BEGIN SELECT RAISE(ABORT, 'no'); END");
  std::vector<TasksCompanion> failing{TasksCompanion::insert("a", "Changed again", kCreated, kCreated),
                                      TasksCompanion::insert("c", "Refused", kCreated, kCreated)};
  // The trigger refuses "c", so the replacement of "a" in the same batch is undone.
  EXPECT_THROW(await(tasks.upsertMany(failing)), ConstraintError);
  EXPECT_EQ(row("a").title, "Replaced");
  EXPECT_EQ(countRows("tasks"), 2);

  std::vector<TasksCompanion> invalid{TasksCompanion::insert("d", "Fine", kCreated, kCreated),
                                      TasksCompanion{.id = "e"}};
  // The incomplete "e", which has only an id, fails the batch, and "d" is not written either.
  EXPECT_THROW(await(tasks.upsertMany(invalid)), IntegrityError);
  EXPECT_EQ(countRows("tasks"), 2);
}

TEST_F(TaskDaoTest, PartialUpdateWritesOnlyThePresentColumns) {
  add("a", {.notes = "keep", .dueDate = "2025-03-05", .dueTime = int64_t{540}});
  // Explicit nullopt clears dueTime and tags is set; columns not named keep their values.
  EXPECT_EQ(await(tasks.partialUpdate("a", {.dueTime = std::nullopt, .tags = "x"})), 1);
  const TaskRow r = row("a");
  EXPECT_EQ(r.dueTime, std::nullopt);
  EXPECT_EQ(r.dueDate, "2025-03-05");
  EXPECT_EQ(r.notes, "keep");
  EXPECT_EQ(r.tags, "x");
  // An empty change set updates nothing and returns 0.
  EXPECT_EQ(await(tasks.partialUpdate("a", {})), 0);
}

TEST_F(TaskDaoTest, UpdateSortOrdersIsOneAtomicBatch) {
  add("a", {.sortOrder = int64_t{1}, .syncedAt = kCreated});
  add("b", {.sortOrder = int64_t{2}, .syncedAt = kCreated});
  time.jump(std::chrono::minutes(1));
  await(tasks.updateSortOrders({{"b", 1000}, {"a", 2000}}));
  // The new orders, b 1000 and a 2000, reverse the list.
  EXPECT_EQ(idsOf(await(tasks.getAllActive())), (Ids{"b", "a"}));
  EXPECT_EQ(row("a").syncedAt, std::nullopt);
  EXPECT_EQ(row("a").updatedAt, fromUnixSeconds(toStoredSeconds(now())));

  exec("CREATE TEMP TRIGGER refuse_b BEFORE UPDATE ON tasks WHEN NEW.id = 'b' BEGIN SELECT RAISE(ABORT, 'no'); END");
  // The trigger refuses the update to b, so the change of a to 5 in the same batch is undone.
  EXPECT_THROW(await(tasks.updateSortOrders({{"a", 5}, {"b", 6}})), ConstraintError);
  EXPECT_EQ(row("a").sortOrder, 2000);
}

class TaskSeriesDaoTest : public StoreTest {
 public:
  TaskSeriesRow row(const std::string& id) { return await(series.getById(id)).value(); }
  TaskSeriesDao series{db(), time};
};

TEST_F(TaskSeriesDaoTest, UpsertPartialUpdateAndReads) {
  await(series.upsert(TaskSeriesCompanion::insert("s", "Water plants", "weekly", kCreated, kCreated,
                                                  {.repeatDays = "[1,3]", .endsOn = "2025-12-31"})));
  // Second upsert of "s": repeatDays and endsOn, absent here, survive, while title and maxCount
  // change.
  await(series.upsert(TaskSeriesCompanion::insert("s", "Water the plants", "weekly", kCreated, kCreated,
                                                  {.maxCount = int64_t{10}})));
  TaskSeriesRow r = row("s");
  EXPECT_EQ(r.title, "Water the plants");
  EXPECT_EQ(r.repeatDays, "[1,3]");
  EXPECT_EQ(r.endsOn, "2025-12-31");
  EXPECT_EQ(r.maxCount, 10);
  // Neither upsert gave an owner.
  EXPECT_EQ(r.userId, std::nullopt);

  // nullopt clears endsOn while endedAt is set; the call returns rows changed.
  EXPECT_EQ(await(series.partialUpdate("s", {.endsOn = std::nullopt, .endedAt = kCreated})), 1);
  r = row("s");
  EXPECT_EQ(r.endsOn, std::nullopt);
  EXPECT_EQ(r.endedAt, kCreated);
  EXPECT_EQ(await(series.partialUpdate("missing", {.title = "x"})), 0);
  EXPECT_FALSE(await(series.getById("missing")));

  await(series.partialUpdate("s", {.deletedAt = kCreated}));
  EXPECT_TRUE(await(series.getById("s"))) << "deleted rows are read by id too";
  // A change with no type given is refused with IntegrityError.
  EXPECT_THROW(await(series.upsert(TaskSeriesCompanion{.id = "t", .title = "no type", .createdAt = kCreated,
                                                       .updatedAt = kCreated})),
               IntegrityError);
}

TEST_F(TaskSeriesDaoTest, ClaimOrphansAndPendingSync) {
  await(series.upsert(TaskSeriesCompanion::insert("mine", "a", "daily", kCreated, kCreated)));
  await(series.upsert(TaskSeriesCompanion::insert("theirs", "b", "daily", kCreated, kCreated, {.userId = "u2"})));
  await(series.partialUpdate("mine", {.deletedAt = kCreated, .syncedAt = kCreated}));
  await(series.partialUpdate("theirs", {.syncedAt = kCreated}));
  // Both rows carry syncedAt, so nothing is pending.
  EXPECT_TRUE(await(series.getPendingSync()).empty());
  time.jump(std::chrono::hours(1));
  // Only the owner-less "mine" is claimed, even though it is deleted.
  EXPECT_EQ(await(series.claimOrphans("u1", now())), 1);
  const auto pending = await(series.getPendingSync());
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].id, "mine");
  EXPECT_EQ(pending[0].userId, "u1");
  // Claiming stamped updatedAt with now and cleared syncedAt, which puts the row back among the
  // pending.
  EXPECT_EQ(pending[0].updatedAt, fromUnixSeconds(toStoredSeconds(now())));
}

}  // namespace
}  // namespace kelvara
