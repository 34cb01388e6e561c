/*
 * Checks the pomodoro-session and session-attribution DAOs against the fixture's database. Each
 * test seeds rows through a fixture add helper that fills the required columns, then compares what
 * the DAO reads, counts or changes. Result rows become string lists through idsOf, and are sorted
 * first wherever the test does not check their order. Writes that stamp a time use the fixture
 * clock, which is moved with time.jump beforehand so the stamp differs from the seeded times; the
 * expected stamp goes through toStoredSeconds to match the precision the store keeps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/data/local/pomodoro_dao.h"
#include "app/data/local/session_attribution_dao.h"
#include "tests/support/store_fixture.h"

namespace kelvara {
namespace {

using testing::StoreTest;
using Ids = std::vector<std::string>;

// One seeded instant for created, started and deleted times; tests add offsets to it where order
// matters.
const Instant kCreated = fromUnixSeconds(1'700'000'000);

template <typename Row>
Ids idsOf(const std::vector<Row>& rows) {
  Ids ids;
  for (const auto& row : rows) {
    // Attribution rows have no single id, so the pair is joined: session "s1" with task "early"
    // gives "s1/early". if constexpr keeps the other branch from being compiled for the row type
    // it does not fit.
    if constexpr (std::is_same_v<Row, SessionAttribution>) {
      ids.push_back(row.sessionId + "/" + row.taskId);
    } else {
      ids.push_back(row.id);
    }
  }
  return ids;
}

// Takes its argument by value and returns the sorted copy, for results whose order the test does
// not check.
Ids sorted(Ids ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

class PomodoroDaoTest : public StoreTest {
 public:
  // A completed work session started at `startedAt` unless `rest` says otherwise.
  void add(std::string id, Instant startedAt, PomodoroSessionsCompanion rest = {}) {
    // Defaults fill only absent fields, so a test can override type, status or duration; id and
    // the three times always come from the arguments and replace anything in rest.
    if (!rest.type.present()) rest.type = "work";
    if (!rest.status.present()) rest.status = "completed";
    if (!rest.durationMinutes.present()) rest.durationMinutes = int64_t{25};
    rest.id = std::move(id);
    rest.startedAt = startedAt;
    rest.createdAt = startedAt;
    rest.updatedAt = startedAt;
    await(sessions.upsert(rest));
  }
  // value() assumes the id is stored; getById also returns soft-deleted sessions.
  PomodoroSession row(const std::string& id) { return await(sessions.getById(id)).value(); }

  PomodoroDao sessions{db(), time};
};

TEST_F(PomodoroDaoTest, CompletedWorkCountsSkipOtherKindsAndOtherOwners) {
  add("counted", kCreated);
  add("counted-too", kCreated + std::chrono::hours(1));
  add("abandoned", kCreated, {.status = "abandoned"});
  add("running", kCreated, {.status = "running"});
  add("break", kCreated, {.type = "break"});
  add("deleted", kCreated, {.deletedAt = kCreated});
  add("u1", kCreated, {.userId = "u1"});
  // With no owner given, only owner-less rows count: "counted" and "counted-too". Each other row
  // differs in status, type, deletion or owner.
  EXPECT_EQ(await(sessions.countCompletedWork(std::nullopt)), 2);
  EXPECT_EQ(await(sessions.countCompletedWork("u1")), 1);
  EXPECT_EQ(await(sessions.countCompletedWork("u2")), 0);
}

TEST_F(PomodoroDaoTest, CompletedWorkRangeIncludesBothBoundsNewestFirst) {
  const Instant from = fromUnixSeconds(10'000), to = fromUnixSeconds(20'000);
  add("before", from - std::chrono::seconds(1));
  add("at-from", from);
  add("middle", fromUnixSeconds(15'000));
  add("at-to", to);
  add("after", to + std::chrono::seconds(1));
  add("break", fromUnixSeconds(15'000), {.type = "break"});
  add("theirs", fromUnixSeconds(15'000), {.userId = "u1"});
  // Both bounds are inclusive and rows come newest first; "before" and "after" fall one second
  // outside, and the break and owned rows are filtered out.
  EXPECT_EQ(idsOf(await(sessions.getCompletedWorkByDateRange(from, to, std::nullopt))),
            (Ids{"at-to", "middle", "at-from"}));
  EXPECT_EQ(idsOf(await(sessions.getCompletedWorkByDateRange(from, to, "u1"))), Ids{"theirs"});
}

TEST_F(PomodoroDaoTest, UpsertUpdateEntryAndReadById) {
  add("s", kCreated, {.taskId = "t1", .status = "running"});
  const Instant end = kCreated + std::chrono::minutes(25);
  // updateEntry returns the number of rows changed; fields it does not name, like taskId, keep
  // their values.
  EXPECT_EQ(await(sessions.updateEntry("s", {.note = "went well", .endedAt = end, .status = "completed"})), 1);
  PomodoroSession s = row("s");
  EXPECT_EQ(s.note, "went well");
  EXPECT_EQ(s.endedAt, end);
  EXPECT_EQ(s.status, "completed");
  EXPECT_EQ(s.taskId, "t1");
  EXPECT_EQ(await(sessions.updateEntry("missing", {.note = "x"})), 0);

  // An upsert of an existing id changes only what it gives.
  await(sessions.upsert(PomodoroSessionsCompanion::insert("s", "work", kCreated, 30, "completed", kCreated,
                                                          kCreated + std::chrono::hours(1))));
  s = row("s");
  // durationMinutes takes the new 30, while note, which insert() does not give, keeps the earlier
  // update.
  EXPECT_EQ(s.durationMinutes, 30);
  EXPECT_EQ(s.note, "went well");
  EXPECT_EQ(countRows("pomodoro_sessions"), 1);

  await(sessions.softDeleteMany({"s"}));
  EXPECT_TRUE(await(sessions.getById("s"))) << "deleted sessions are read by id too";
}

TEST_F(PomodoroDaoTest, SoftDeleteManyStampsTheListedSessions) {
  add("a", kCreated, {.syncedAt = kCreated});
  add("b", kCreated, {.syncedAt = kCreated});
  add("c", kCreated, {.syncedAt = kCreated});
  time.jump(std::chrono::hours(1));
  // Unknown and repeated ids add nothing: four ids given, two rows changed.
  EXPECT_EQ(await(sessions.softDeleteMany({"a", "missing", "b", "a"})), 2);
  const Instant stamp = fromUnixSeconds(toStoredSeconds(now()));
  for (const char* id : {"a", "b"}) {
    EXPECT_EQ(row(id).deletedAt, stamp);
    EXPECT_EQ(row(id).updatedAt, stamp);
    // Clearing syncedAt puts the deletion back among the rows pending upload.
    EXPECT_EQ(row(id).syncedAt, std::nullopt);
  }
  EXPECT_EQ(row("c").deletedAt, std::nullopt);

  db().close();  // an empty list must not reach the database
  // Returns 0 instead of throwing on the closed database.
  EXPECT_EQ(await(sessions.softDeleteMany({})), 0);
}

TEST_F(PomodoroDaoTest, ClaimOrphansAndPendingSync) {
  add("mine", kCreated, {.deletedAt = kCreated, .syncedAt = kCreated});
  add("theirs", kCreated, {.userId = "u2", .syncedAt = kCreated});
  add("unsent", kCreated, {.userId = "u2"});
  // Pending means no syncedAt, whoever the owner: only "unsent".
  EXPECT_EQ(idsOf(await(sessions.getPendingSync())), Ids{"unsent"});
  // Only the owner-less row is claimed, even though it is deleted; rows owned by u2 are left
  // alone.
  EXPECT_EQ(await(sessions.claimOrphans("u1")), 1);
  EXPECT_EQ(row("mine").userId, "u1");
  // The claim cleared the syncedAt of "mine", so it is pending alongside "unsent".
  EXPECT_EQ(sorted(idsOf(await(sessions.getPendingSync()))), (Ids{"mine", "unsent"}));
}

class SessionAttributionDaoTest : public StoreTest {
 public:
  void add(std::string sessionId, std::string taskId, SessionAttributionsCompanion rest = {}) {
    rest.sessionId = std::move(sessionId);
    rest.taskId = std::move(taskId);
    // Times default to kCreated only when absent; the session and task always come from the
    // arguments.
    if (!rest.createdAt.present()) rest.createdAt = kCreated;
    if (!rest.updatedAt.present()) rest.updatedAt = kCreated;
    await(links.upsert(rest));
  }
  SessionAttributionDao links{db(), time};
};

TEST_F(SessionAttributionDaoTest, LiveReadsSkipRemovedLinksButTheKeyedReadDoesNot) {
  add("s1", "late", {.createdAt = kCreated + std::chrono::seconds(10)});
  add("s1", "early", {.createdAt = kCreated});
  add("s1", "removed", {.deletedAt = kCreated});
  add("s2", "early");
  add("s3", "other");
  // Ordered by createdAt rather than insertion: "late" was added first but is 10 seconds newer.
  // The deleted link is skipped.
  EXPECT_EQ(idsOf(await(links.getBySession("s1"))), (Ids{"s1/early", "s1/late"}));
  // Unknown session ids are ignored.
  EXPECT_EQ(sorted(idsOf(await(links.getForSessions({"s1", "s2", "missing"})))),
            (Ids{"s1/early", "s1/late", "s2/early"}));
  const auto removed = await(links.getBySessionAndTask("s1", "removed"));
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->deletedAt, kCreated);
  // The keyed read matches the pair: "s2" and "late" each exist, but never together.
  EXPECT_FALSE(await(links.getBySessionAndTask("s2", "late")));

  db().close();  // an empty list must not reach the database
  // Returns empty instead of throwing on the closed database.
  EXPECT_TRUE(await(links.getForSessions({})).empty());
}

TEST_F(SessionAttributionDaoTest, CountLiveForTaskLooksAtTheLinksAlone) {
  // A session with a non-null deleted_at, written directly; its link is still counted below.
  exec("INSERT INTO pomodoro_sessions (id, type, started_at, duration_minutes, status, created_at, updated_at, "
       "deleted_at) VALUES ('gone', 'work', 0, 25, 'completed', 0, 0, 0)");
  add("gone", "t");
  add("s1", "t");
  add("s2", "t", {.deletedAt = kCreated});
  add("s3", "other");
  // Two links, gone/t and s1/t. The removed s2/t link is skipped, and the deletion of the session
  // itself plays no part.
  EXPECT_EQ(await(links.countLiveForTask("t")), 2);
  EXPECT_EQ(await(links.countLiveForTask("nobody")), 0);
}

TEST_F(SessionAttributionDaoTest, UpsertByPairSoftDeleteAndPendingSync) {
  add("s", "t", {.userId = "u1", .syncedAt = kCreated});
  // The same pair again without userId or syncedAt: both keep their stored values while updatedAt
  // moves.
  add("s", "t", {.updatedAt = kCreated + std::chrono::seconds(9), .deletedAt = std::nullopt});
  EXPECT_EQ(countRows("session_attributions"), 1);
  auto link = await(links.getBySessionAndTask("s", "t")).value();
  EXPECT_EQ(link.userId, "u1");
  EXPECT_EQ(link.syncedAt, kCreated);
  EXPECT_EQ(link.updatedAt, kCreated + std::chrono::seconds(9));
  // Nothing is pending because the stored syncedAt survived the second upsert.
  EXPECT_TRUE(await(links.getPendingSync()).empty());

  time.jump(std::chrono::hours(1));
  // Returns rows changed: 1 for the stored pair, 0 for an unknown task.
  EXPECT_EQ(await(links.softDelete("s", "t", now())), 1);
  EXPECT_EQ(await(links.softDelete("s", "missing", now())), 0);
  link = await(links.getBySessionAndTask("s", "t")).value();
  EXPECT_EQ(link.deletedAt, fromUnixSeconds(toStoredSeconds(now())));
  EXPECT_EQ(idsOf(await(links.getPendingSync())), Ids{"s/t"}) << "removals are uploaded too";

  // A companion with no created or updated time is refused with IntegrityError.
  EXPECT_THROW(await(links.upsert({.sessionId = "s", .taskId = "u"})), IntegrityError);
}

}  // namespace
}  // namespace kelvara
