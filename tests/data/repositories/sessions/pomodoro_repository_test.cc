/*
 * Tests PomodoroRepository over the fixture's database, with the fixture's auth state and fake
 * clock passed in. Sessions are started through the repository, or inserted raw by addSession to
 * look like rows the backend or an earlier run left, already uploaded. Reads go through getById or
 * raw SQL, so tests see exactly what each write stored. The tests check how each write stamps a
 * row and clears its upload mark, who owns a row, and when the writes() stream announces a write:
 * one event per write call, posted to the main loop after the write rather than delivered inline.
 * Remote application, soft deletion, orphan claiming and the owner-filtered counts are covered as
 * well.
 */
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/data/repositories/pomodoro_repository.h"
#include "tests/support/repos_fixture.h"

namespace kelvara {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;
using testing::RepositoryTest;
using testing::WriteCounter;

class PomodoroRepositoryTest : public RepositoryTest {
 public:
  PomodoroSession session(const std::string& id) {
    auto found = await(repo.getById(id));
    // Throwing turns a missing row into a test failure that names the id.
    if (!found) throw std::runtime_error("no session " + id);
    return *found;
  }

  // A session row as the backend or an earlier run left it.
  void addSession(const std::string& id, std::string type, std::string status, Instant startedAt,
                  std::optional<std::string> owner, std::optional<Instant> deletedAt = std::nullopt) {
    PomodoroSessionsCompanion rest;
    rest.userId = std::move(owner);
    rest.deletedAt = deletedAt;
    // syncedAt equals startedAt, so the row looks uploaded and a later write can be seen clearing
    // it.
    rest.syncedAt = startedAt;
    // Arguments in order: id, type, startedAt, a 25-minute duration, status, then createdAt and
    // updatedAt, both set to startedAt.
    await(db().insert(PomodoroSessionsCompanion::insert(id, std::move(type), startedAt, 25, std::move(status),
                                                        startedAt, startedAt, std::move(rest))));
  }

  // The same fake clock fills both time parameters, so advancing it moves both.
  PomodoroRepository repo{db(), auth, time, time};
};

TEST_F(PomodoroRepositoryTest, StartSessionStoresARunningRowOwnedByWhoeverIsSignedIn) {
  struct Case {
    std::optional<std::string> user;
    std::optional<std::string> taskId;
    std::string type;
  } cases[] = {{std::nullopt, "t1", "work"}, {"u1", std::nullopt, "break"}};
  for (const auto& c : cases) {
    if (c.user) {
      auth.signIn(*c.user);
    } else {
      auth.signOutNow();
    }
    const std::string id = await(repo.startSession(25, c.taskId, c.type));
    // The id must have the layout of a version 4 UUID: lowercase hex groups of 8-4-4-4-12, the
    // version digit 4 and a variant digit of 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << id;
    const PomodoroSession row = session(id);
    EXPECT_EQ(row.type, c.type);
    EXPECT_EQ(row.status, "running");
    EXPECT_EQ(row.durationMinutes, 25);
    EXPECT_EQ(row.taskId, c.taskId);
    EXPECT_EQ(row.userId, c.user);
    // The clock does not move during the call, so all three stamps equal now().
    EXPECT_EQ(row.startedAt, now());
    EXPECT_EQ(row.createdAt, now());
    EXPECT_EQ(row.updatedAt, now());
    EXPECT_EQ(row.note, std::nullopt);
    EXPECT_EQ(row.endedAt, std::nullopt);
    EXPECT_EQ(row.deletedAt, std::nullopt);
    EXPECT_EQ(row.syncedAt, std::nullopt);
  }
}

TEST_F(PomodoroRepositoryTest, UpdatesStampTheRowAndLeaveTheRestAlone) {
  auth.signIn("u1");
  const Instant started = now();
  const std::string id = await(repo.startSession(50, "t1", "work"));
  // Marks the row uploaded, so each step can show the write clearing syncedAt.
  exec("UPDATE pomodoro_sessions SET synced_at = ? WHERE id = ?", {toUnixSeconds(started), id});
  time.advance(minutes(50));
  auth.signOutNow();  // the owner recorded at the start stays

  // Steps run in order on the same row, and each expectation is the state after its step, so
  // values carry over; for example "kept?" survives the abandon.
  struct Step {
    const char* name;
    std::function<Task<void>()> run;
    std::string status;
    std::optional<std::string> note;
    std::optional<std::string> taskId;
    bool ended;
  } steps[] = {
      {"updateNote", [&] { return repo.updateNote(id, "draft"); }, "running", "draft", "t1", false},
      {"updateNote empty", [&] { return repo.updateNote(id, ""); }, "running", "", "t1", false},
      {"attribute", [&] { return repo.attribute(id, "wrote it", "t2"); }, "running", "wrote it", "t2", false},
      {"attribute none", [&] { return repo.attribute(id, std::nullopt, std::nullopt); }, "running", std::nullopt,
       std::nullopt, false},
      {"updateNote again", [&] { return repo.updateNote(id, "kept?"); }, "running", "kept?", std::nullopt, false},
      {"abandon keeps the note", [&] { return repo.abandonSession(id); }, "abandoned", "kept?", std::nullopt, true},
      {"complete clears the note", [&] { return repo.completeSession(id); }, "completed", std::nullopt, std::nullopt,
       true},
  };
  for (auto& step : steps) {
    SCOPED_TRACE(step.name);
    // Seven seconds per step give every step its own now(), so each updatedAt shows that this step
    // stamped the row.
    time.advance(seconds(7));
    EXPECT_EQ(eventsDuring(repo.writes(), step.run()), 1);
    const PomodoroSession row = session(id);
    EXPECT_EQ(row.status, step.status);
    EXPECT_EQ(row.note, step.note);
    EXPECT_EQ(row.taskId, step.taskId);
    // Completing the already abandoned session still overwrites status and endedAt with the later
    // time.
    EXPECT_EQ(row.endedAt, step.ended ? std::optional<Instant>(now()) : std::nullopt);
    EXPECT_EQ(row.updatedAt, now());
    EXPECT_EQ(row.syncedAt, std::nullopt);
    // Untouched by every update.
    EXPECT_EQ(row.type, "work");
    EXPECT_EQ(row.startedAt, started);
    EXPECT_EQ(row.createdAt, started);
    EXPECT_EQ(row.durationMinutes, 50);
    EXPECT_EQ(row.userId, "u1");
    EXPECT_EQ(row.deletedAt, std::nullopt);
    // Marks the row uploaded again, ready for the next step.
    exec("UPDATE pomodoro_sessions SET synced_at = updated_at WHERE id = ?", {id});
  }
}

TEST_F(PomodoroRepositoryTest, ANoteWrittenWhileRunningIsLostOnCompletionButKeptOnAbandon) {
  const std::string completed = await(repo.startSession(25, std::nullopt, "work"));
  const std::string abandoned = await(repo.startSession(25, std::nullopt, "work"));
  for (const auto& id : {completed, abandoned}) await(repo.updateNote(id, "halfway"));
  await(repo.completeSession(completed));
  await(repo.abandonSession(abandoned));
  EXPECT_EQ(session(completed).note, std::nullopt);
  EXPECT_EQ(session(abandoned).note, "halfway");
}

TEST_F(PomodoroRepositoryTest, ListenersHearOfAWriteOnlyAfterItAndCanReadIt) {
  const std::string id = await(repo.startSession(25, std::nullopt, "work"));
  // Flushes the start's announcement, so the listener hears only the completion.
  settle();
  std::vector<std::string> seen;
  // The listener reads the row through SQL, which shows the write is committed before it is
  // announced.
  Subscription listening = repo.writes().listen([&] { seen.push_back(*queryText(
                                                         "SELECT status FROM pomodoro_sessions WHERE id = ?", {id})); });
  await(repo.completeSession(id));
  // Nothing yet right after the await: the event is posted, not delivered inline.
  EXPECT_TRUE(seen.empty());
  settle();
  EXPECT_EQ(seen, std::vector<std::string>{"completed"});
}

TEST_F(PomodoroRepositoryTest, AnUpdateOfAnUnknownIdChangesNothingAndIsStillAnnounced) {
  const std::string id = await(repo.startSession(25, std::nullopt, "work"));
  const int64_t changesBefore = totalChanges();
  // The unknown id changes no row, as totalChanges shows, yet the write is still announced once.
  EXPECT_EQ(eventsDuring(repo.writes(), repo.completeSession("no-such-session")), 1);
  EXPECT_EQ(totalChanges(), changesBefore);
  EXPECT_EQ(session(id).status, "running");
}

TEST_F(PomodoroRepositoryTest, DeleteManyStampsEveryListedSessionWhateverItsOwnerInOneWrite) {
  // Three rows owned by nobody, by u1 and by u2; the signed-in u1 may delete all of them.
  addSession("a", "work", "completed", now() - hours(2), std::nullopt);
  addSession("b", "work", "completed", now() - hours(2), "u1");
  addSession("c", "break", "completed", now() - hours(2), "u2");
  auth.signIn("u1");

  const int64_t changesBefore = totalChanges();
  // An empty list writes nothing and announces nothing.
  EXPECT_EQ(eventsDuring(repo.writes(), repo.deleteMany({})), 0);
  EXPECT_EQ(totalChanges(), changesBefore);

  time.advance(minutes(1));
  // The duplicate "a" and the unknown "missing" add no events: one announcement for the whole
  // call, and the unlisted "c" stays live.
  EXPECT_EQ(eventsDuring(repo.writes(), repo.deleteMany({"a", "b", "missing", "a"})), 1);
  for (const char* id : {"a", "b"}) {
    const PomodoroSession row = session(id);
    EXPECT_EQ(row.deletedAt, now()) << id;
    EXPECT_EQ(row.updatedAt, now()) << id;
    EXPECT_EQ(row.syncedAt, std::nullopt) << id;
  }
  EXPECT_EQ(session("c").deletedAt, std::nullopt);
  // Deleted rows are still there for the upload, and still found by id.
  EXPECT_EQ(await(repo.getPendingSync()).size(), 2u);
}

TEST_F(PomodoroRepositoryTest, ClaimOrphansIsAnnouncedOnlyWhenItGaveSomethingAway) {
  addSession("mine", "work", "completed", now() - hours(1), "u1");
  // u1 already owns its only row, so nothing is given away and nothing is announced.
  EXPECT_EQ(eventsDuring(repo.writes(), repo.claimOrphans("u1")), 0);

  addSession("o1", "work", "completed", now() - hours(1), std::nullopt);
  addSession("o2", "break", "running", now() - hours(1), std::nullopt);
  // o3 was soft-deleted five minutes ago, yet it is claimed like the live orphans.
  addSession("o3", "work", "completed", now() - hours(1), std::nullopt, now() - minutes(5));
  EXPECT_EQ(eventsDuring(repo.writes(), repo.claimOrphans("u1")), 1);
  for (const char* id : {"o1", "o2", "o3"}) {
    EXPECT_EQ(session(id).userId, "u1") << id;
    EXPECT_EQ(session(id).syncedAt, std::nullopt) << id;
  }
  // Only the claimed rows lose their upload mark; "mine" keeps its original stamp.
  EXPECT_EQ(session("mine").syncedAt, now() - hours(1));
}

TEST_F(PomodoroRepositoryTest, ApplyFromRemoteStoresTheRowAsItComesWithoutAnnouncingIt) {
  const std::string id = await(repo.startSession(25, "t1", "work"));
  time.advance(minutes(30));
  await(repo.completeSession(id));
  settle();

  // Older than the local row: the comparison is the caller's, so it still replaces it.
  const PomodoroSession local = session(id);
  // The remote updatedAt, an hour ago, is older than the local completion stamp.
  PomodoroSessionsCompanion remote = PomodoroSessionsCompanion::insert(
      id, "work", local.startedAt, 25, "abandoned", local.createdAt, now() - hours(1));
  remote.note = std::string("from the phone");
  remote.syncedAt = now();
  EXPECT_EQ(eventsDuring(repo.writes(), repo.applyFromRemote(remote)), 0);
  const PomodoroSession row = session(id);
  EXPECT_EQ(row.status, "abandoned");
  EXPECT_EQ(row.note, "from the phone");
  EXPECT_EQ(row.updatedAt, now() - hours(1));
  EXPECT_EQ(row.syncedAt, now());
  EXPECT_EQ(row.taskId, "t1");  // absent from the change set: kept

  // An id missing from the table is inserted as a new row.
  PomodoroSessionsCompanion fresh = PomodoroSessionsCompanion::insert("remote-1", "work", now(), 25, "completed",
                                                                      now(), now());
  fresh.userId = std::string("u1");
  EXPECT_EQ(eventsDuring(repo.writes(), repo.applyFromRemote(fresh)), 0);
  EXPECT_EQ(session("remote-1").userId, "u1");
}

TEST_F(PomodoroRepositoryTest, CountsAndRangesSeeOnlyTheCurrentOwnersCompletedWork) {
  // `today` is local midnight of a fixed day; every row is placed relative to it.
  const Instant today = testing::localInstant(2025, 3, 5, 0, 0, 0);
  addSession("mine-today", "work", "completed", today, "u1");
  addSession("mine-yesterday", "work", "completed", today - hours(3), "u1");
  addSession("orphan-today", "work", "completed", today + hours(9), std::nullopt);
  // 86,400 seconds after midnight is the next midnight, which counts toward the total but not
  // toward today.
  addSession("orphan-tomorrow", "work", "completed", today + seconds(86'400), std::nullopt);
  addSession("orphan-break", "break", "completed", today + hours(1), std::nullopt);
  addSession("orphan-abandoned", "work", "abandoned", today + hours(1), std::nullopt);
  addSession("orphan-deleted", "work", "completed", today + hours(1), std::nullopt, today + hours(2));
  addSession("other-today", "work", "completed", today + hours(1), "u2");

  struct Case {
    std::optional<std::string> user;
    int64_t total;
    int64_t today;
    std::vector<std::string> inRange;  // [yesterday 00:00, today 09:00], newest first
  } cases[] = {
      {std::nullopt, 2, 1, {"orphan-today"}},
      {"u1", 2, 1, {"mine-today", "mine-yesterday"}},
      {std::nullopt, 2, 1, {"orphan-today"}},  // signed out again: back to the owner-less rows
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user.value_or("signed out"));
    if (c.user) {
      auth.signIn(*c.user);
    } else {
      auth.signOutNow();
    }
    // Signed out, only owner-less rows count; signed in, only u1's; u2's never count. Breaks,
    // abandoned rows and deleted rows are left out of every number, so each owner has 2 in total
    // and 1 today.
    EXPECT_EQ(await(repo.countCompletedWork()), c.total);
    EXPECT_EQ(await(repo.countCompletedWorkToday()), c.today);
    std::vector<std::string> ids;
    // orphan-today starts exactly at the upper bound and is listed, so the range includes its end;
    // mine-yesterday, at 21:00 the day before, falls inside.
    for (const auto& row : await(repo.getCompletedWorkByDateRange(today - hours(24), today + hours(9)))) {
      ids.push_back(row.id);
    }
    EXPECT_EQ(ids, c.inRange);
  }
}

TEST_F(PomodoroRepositoryTest, AFailedWriteRaisesAndAnnouncesNothing) {
  const std::string id = await(repo.startSession(25, std::nullopt, "work"));
  settle();
  WriteCounter counter(repo.writes());
  // The refused note raises IntegrityError and is not announced.
  EXPECT_THROW(await(repo.updateNote(id, std::string("\xff\xfe"))), IntegrityError);
  // Once the database is closed, every write fails with DatabaseClosedError.
  db().close();
  EXPECT_THROW(await(repo.startSession(25, std::nullopt, "work")), DatabaseClosedError);
  EXPECT_THROW(await(repo.completeSession(id)), DatabaseClosedError);
  EXPECT_THROW(await(repo.deleteMany({id})), DatabaseClosedError);
  EXPECT_THROW(await(repo.claimOrphans("u1")), DatabaseClosedError);
  // Delivers anything that was posted before the count is checked.
  drainMainLoop();
  EXPECT_EQ(counter.count(), 0);
}

TEST_F(PomodoroRepositoryTest, EventsPostedAfterTheRepositoryIsGoneReachNobody) {
  auto shortLived = std::make_unique<PomodoroRepository>(db(), auth, time, time);
  int heard = 0;
  Subscription listening = shortLived->writes().listen([&] { ++heard; });
  await(shortLived->startSession(25, std::nullopt, "work"));
  // The repository is destroyed while its event is still queued; settle then delivers nothing to
  // the subscription that is still alive.
  shortLived.reset();
  settle();
  EXPECT_EQ(heard, 0);
}

}  // namespace
}  // namespace kelvara
