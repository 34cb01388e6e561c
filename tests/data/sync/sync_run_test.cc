/*
 * Exercises whole sync runs end to end through the SyncRunTest fixture: each test seeds local rows
 * through the repositories and DAOs, and backend rows through `remote` or canned `server` replies,
 * then calls `sync()` or starts `service->syncNow()` and checks the requests sent, the local rows,
 * the log and the cursor settings. `remoteTask` and `remoteSession` build rows in the backend's
 * JSON shape, so a pulled row can be told from a local one by its title or note. `skipThePull`
 * presets the cursors so that a run's pull finds nothing and only its uploads meet the backend's
 * rows. Tests that overlap runs with replies use held replies and `spinUntil`, so the order of
 * release matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/base/uuid.h"
#include "app/data/backend/http_request.h"
#include "app/data/backend/iso_instant.h"
#include "app/data/sync/sync_pull_cursor.h"
#include "app/data/sync/sync_row_codec.h"
#include "app/data/local/stored_precision.h"
#include "tests/data/sync/backend_test_support.h"
#include "tests/data/sync/sync_run_fixture.h"
#include "tests/support/repos_fixture.h"

namespace kelvara {
namespace {

// An instant as the store keeps it.
Instant atWholeSeconds(Instant t) { return fromStoredSeconds(toStoredSeconds(t)); }

using nlohmann::json;
using testing::backendStamp;
using testing::CannedReply;
using testing::ReceivedRequest;
using testing::spinUntil;
using testing::SyncRunTest;
using testing::utcInstant;

// A fixed instant, earlier than every other base stamp below; it is the created_at of every
// `remoteTask` row and the stamp of rows meant to be old.
const Instant kEarlier = utcInstant(2026, 2, 1, 9, 0, 0);

json remoteTask(const std::string& id, Instant updatedAt, const std::string& title = "Remote",
                const std::string& user = "u-1") {
  return json{{"id", id},
              {"user_id", user},
              {"title", title},
              {"notes", nullptr},
              {"estimated_pomodoros", 2},
              {"completed_pomodoros", 0},
              {"is_completed", false},
              {"completed_at", nullptr},
              {"is_pinned", false},
              {"sort_order", 1},
              {"parent_id", nullptr},
              {"due_date", "2026-03-02"},
              {"due_time", 600},
              {"reminder_at", nullptr},
              {"tags", nullptr},
              {"series_id", nullptr},
              {"occurrence_date", nullptr},
              {"created_at", backendStamp(kEarlier)},
              {"updated_at", backendStamp(updatedAt)},
              {"deleted_at", nullptr}};
}

// A completed 25-minute work session ending at `updatedAt`, so started_at and created_at lie 25
// minutes earlier; its task_id is what the pull attributes the session to.
json remoteSession(const std::string& id, const std::string& taskId, Instant updatedAt) {
  return json{{"id", id},
              {"user_id", "u-1"},
              {"task_id", taskId},
              {"note", nullptr},
              {"type", "work"},
              {"started_at", backendStamp(updatedAt - std::chrono::minutes(25))},
              {"ended_at", backendStamp(updatedAt)},
              {"duration_minutes", 25},
              {"status", "completed"},
              {"created_at", backendStamp(updatedAt - std::chrono::minutes(25))},
              {"updated_at", backendStamp(updatedAt)},
              {"deleted_at", nullptr}};
}

// Checks the status message in both locales, and that rows already as new as the local copy are
// neither stored nor counted.
TEST_F(SyncRunTest, TheRunReportsWhatItMovedInTheRecordsLanguage) {
  // Signed out: the pending counts, the request for a sign-in, and no request at all.
  storeTask("Pending", kEarlier, std::nullopt);
  // Not signed in yet: the stored row stays pending and the run sends nothing.
  auto status = sync();
  EXPECT_EQ(status, (SyncStatus{true, 1, 0, 0, "Please log in first"}));
  EXPECT_TRUE(server.requests.empty());
  // The message follows the locale setting; it is set back to English so the later messages
  // compare in English.
  await(settings->setString("locale", "zh"));
  EXPECT_EQ(sync().message, "请先登录");
  await(settings->setString("locale", "en"));

  signIn();
  EXPECT_EQ(sync(), (SyncStatus{true, 0, 0, 0, "Synced 1 todo(s), 0 pomodoro(s)"}));
  // The upload comes back in the next pull, unchanged: nothing was stored, nothing is counted.
  EXPECT_EQ(sync().message, "Up to date");
  // A third run confirms the steady state holds, not just one run after the upload.
  EXPECT_EQ(sync().message, "Up to date");
  // Moves the fake clock on, so the rows stored below are stamped later than everything synced so
  // far.
  time.advance(std::chrono::hours(3));

  // Three remote todos older than the local ones are received and kept out: nothing moved here.
  const Instant local = now();
  // Each local id is reused for a remote row stamped one hour older than the local copy.
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    ids.push_back(storeTask("Local " + std::to_string(i), local, "u-1", /*synced=*/true));
    remote.put("tasks", remoteTask(ids.back(), local - std::chrono::hours(1)));
  }
  EXPECT_EQ(sync().message, "Up to date");
  // A prefix check: every title still starts with "Local", so no older remote copy was stored.
  for (const auto& id : ids) EXPECT_EQ(task(id)->title.rfind("Local", 0), 0u);
  // Two newer ones are stored and counted.
  for (int i = 0; i < 2; ++i) remote.put("tasks", remoteTask(ids[i], local + std::chrono::hours(1)));
  // Only the two ids whose remote copies are an hour newer are counted.
  EXPECT_EQ(sync().message, "Synced 2 todo(s), 0 pomodoro(s)");

  // Series alone do not count.
  await(seriesDao.upsert(TaskSeriesCompanion::insert(uuidV4(), "Daily", "daily", local, local)));
  EXPECT_EQ(sync().message, "Up to date");
  // The series is not counted in the message but is still uploaded, once.
  EXPECT_EQ(sent("POST", "/rest/v1/task_series").size(), 1u);

  await(settings->setString("locale", "zh"));
  EXPECT_EQ(sync().message, "已是最新");
  // The row is stored without the synced flag, so it is pending and goes up in this run; the
  // message uses the Chinese wording.
  const std::string id = storeTask("待办", now(), "u-1");
  EXPECT_EQ(sync().message, "已同步 1 个土豆、0 个番茄");
}

// Checks the shape of upload and pull requests: the conditional PATCH, the insert-only POST, the
// body's key order and the cursor queries.
TEST_F(SyncRunTest, UploadsCarryTheTableKeysInOrderAndTheUpsertHeaders) {
  signIn();
  const Instant stamp = utcInstant(2026, 3, 1, 8, 5, 0);
  // Stored without an owner, to show that the upload assigns the signed-in user.
  const std::string id = storeTask("Write report", stamp, std::nullopt);
  const std::string seriesId = uuidV4();
  TaskSeriesCompanion rest;
  // Only this series has repeat days, so both the array form and the null form are sent.
  rest.repeatDays = std::optional<std::string>("[1,3]");
  await(seriesDao.upsert(TaskSeriesCompanion::insert(seriesId, "Weekly", "weekly", stamp, stamp, rest)));
  const std::string plainSeries = uuidV4();
  await(seriesDao.upsert(TaskSeriesCompanion::insert(plainSeries, "Daily", "daily", stamp, stamp)));
  sync();

  // A new row: the update that replaces a row not newer finds none, the insert stores it.
  const auto updates = sent("PATCH", "/rest/v1/tasks");
  ASSERT_EQ(updates.size(), 1u);
  // The PATCH replaces only a backend row stamped before the local stamp plus one second: 08:05:00
  // becomes `lt.08:05:01.000Z`, colons percent-encoded, so a backend row within the same whole
  // second is still replaced.
  EXPECT_EQ(updates[0].query, "id=eq." + id + "&updated_at=lt.2026-03-01T08%3A05%3A01.000Z&select=*");
  EXPECT_EQ(updates[0].headers.at("prefer"), "return=representation");
  EXPECT_EQ(updates[0].headers.at("content-type"), "application/json");
  const auto uploads = sent("POST", "/rest/v1/tasks");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].query, "select=*");
  // With ignore-duplicates the POST never overwrites an existing row; replacing is left to the
  // conditional PATCH.
  EXPECT_EQ(uploads[0].headers.at("prefer"), "resolution=ignore-duplicates,return=representation");
  EXPECT_EQ(uploads[0].headers.count("accept") ? uploads[0].headers.at("accept") : "", "")
      << "a list back: an insert that stored nothing answers none";
  EXPECT_EQ(uploads[0].headers.at("content-type"), "application/json");
  EXPECT_EQ(uploads[0].headers.at("authorization"), "Bearer token-u-1");
  // Both requests carry the same row body.
  EXPECT_EQ(uploads[0].body, updates[0].body);
  // `ordered_json` keeps the keys in the order they were sent; plain `json` would sort them.
  const auto body = nlohmann::ordered_json::parse(uploads[0].body);
  std::vector<std::string> keys;
  for (const auto& [key, value] : body.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "id", "user_id", "title", "notes", "estimated_pomodoros",
                      "completed_pomodoros", "is_completed", "completed_at", "is_pinned",
                      "sort_order", "parent_id", "due_date", "due_time", "reminder_at", "tags",
                      "series_id", "occurrence_date", "created_at", "updated_at", "deleted_at"}));
  EXPECT_EQ(body["user_id"], "u-1");
  // The upload's stamp is written with milliseconds and a Z suffix.
  EXPECT_EQ(body["updated_at"], "2026-03-01T08:05:00.000Z");
  // The owner-less row now carries the user, and is marked uploaded.
  EXPECT_EQ(task(id)->userId, "u-1");
  EXPECT_TRUE(task(id)->syncedAt);

  // Collects repeat_days from each series POST body, keyed by series id.
  std::map<std::string, json> seriesSent;
  for (const auto& r : sent("POST", "/rest/v1/task_series")) {
    const auto row = json::parse(r.body);
    seriesSent[row["id"]] = row["repeat_days"];
  }
  // The stored text "[1,3]" goes up as a JSON array, not a string, while the local copy keeps it
  // as text.
  EXPECT_EQ(seriesSent[seriesId], json::parse("[1,3]"));
  EXPECT_EQ(seriesSent[plainSeries], json(nullptr));
  EXPECT_EQ(await(seriesDao.getById(seriesId))->repeatDays, "[1,3]");

  // Pulls: no cursor first; then from a week before the cursor, each next page after the last
  // row read, by its stamp with the microseconds and its key, until an empty page.
  const auto firstPull = sent("GET", "/rest/v1/tasks").at(0);
  // The first pull has no updated_at filter, is ordered by updated_at then id, and asks for pages
  // of 1000.
  EXPECT_EQ(firstPull.query, "select=*&user_id=eq.u-1&order=updated_at.asc%2Cid.asc&limit=1000");
  const std::string later = uuidV4();
  // The new remote row is stamped one hour and 123456 microseconds after `stamp`, which gives the
  // cursor a microsecond part.
  remote.put("tasks", remoteTask(later, stamp + std::chrono::hours(1) + Micros(123456)));
  // This run pulls the new row and saves its cursor; the next run's GETs are those counted from
  // `before`.
  sync();
  const size_t before = sent("GET", "/rest/v1/tasks").size();
  sync();
  const auto pulls = sent("GET", "/rest/v1/tasks");
  // Two GETs in that run: the page read from the cursor and the empty page that ends the pull.
  ASSERT_EQ(pulls.size(), before + 2);
  // The run's first page starts a week before the cursor's stamp, keeping its microseconds.
  EXPECT_EQ(pulls[before].query,
            "select=*&user_id=eq.u-1&updated_at=gt.2026-02-22T09%3A05%3A00.123456Z"
            "&order=updated_at.asc%2Cid.asc&limit=1000");
  const std::string at = "\"2026-03-01T09:05:00.123456Z\"";
  // The next page is a keyset: rows after the last stamp read, or at that stamp with a larger id,
  // with the stamp and id quoted and the whole filter percent-encoded.
  EXPECT_EQ(pulls[before + 1].query,
            "select=*&user_id=eq.u-1&or=" +
                percentEncode("(updated_at.gt." + at + ",and(updated_at.eq." + at + ",id.gt.\"" + later + "\"))") +
                "&order=updated_at.asc%2Cid.asc&limit=1000");
  // The saved cursor is the stamp followed by a JSON array of the ids read at that stamp.
  EXPECT_EQ(await(settings->getString("_sync_cursor_tasks")), "2026-03-01T09:05:00.123456Z [\"" + later + "\"]");
}

// A table of pull conflicts: each case stores one local row and one remote row with the same id
// and checks which copy survives.
TEST_F(SyncRunTest, APulledRowReplacesALocalOneWhenNewerAndAtAnEqualStampUnlessTheLocalOneIsPending) {
  signIn();
  const Instant base = utcInstant(2026, 3, 1, 8, 0, 0);
  struct Case {
    const char* name;
    Micros remoteOffset;  // remote updated_at minus the local one
    // Pending means the local row is stored without the synced flag.
    bool localPending;
    // Deleted means soft-deleted locally, with its stamp kept at `base`.
    bool localDeleted;
    // Whether the remote copy should replace the local one.
    bool replaced;
  };
  const Case cases[] = {
      // Two devices' edits within one second: the backend's row settles it for a row uploaded here.
      {"equal stamp replaces an uploaded row that differs", Micros(0), false, false, true},
      {"equal stamp keeps a pending row: it goes up", Micros(0), true, false, false},
      // Compared at the precision stored: the local copy of a remote row stamped x.5 s holds x s.
      {"half a second later is the same stored second: replaces an uploaded row", Micros(500000), false, false,
       true},
      {"half a second later is the same stored second: keeps a pending row", Micros(500000), true, false, false},
      {"a second later replaces", std::chrono::seconds(1), false, false, true},
      {"a second later replaces a pending row too", std::chrono::seconds(1), true, false, true},
      {"a second and a half later replaces", Micros(1500000), false, false, true},
      {"older never", -std::chrono::seconds(1), false, false, false},
      {"newer restores a row deleted here", std::chrono::seconds(5), false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh id per case, so the cases do not share rows.
    const std::string id = storeTask("Local", base, "u-1", /*synced=*/!c.localPending);
    if (c.localDeleted) {
      // The soft delete is followed by setting updatedAt back to `base`, so the deletion alone
      // does not make the local row newer than the remote one.
      await(taskDao.softDelete(id, now()));
      await(taskDao.partialUpdate(id, TasksCompanion{.updatedAt = base}));
    }
    // lastRemindedAt is a local-only field; it is recorded here to show below that it survives
    // whichever copy wins.
    await(tasks->markReminded({id}));
    const auto reminded = task(id)->lastRemindedAt;
    remote.put("tasks", remoteTask(id, base + c.remoteOffset));
    sync();
    const auto row = task(id);
    EXPECT_EQ(row->title, c.replaced ? "Remote" : "Local");
    if (c.replaced) {
      EXPECT_EQ(row->deletedAt, std::nullopt);
      EXPECT_EQ(row->dueDate, "2026-03-02");
      // A replacing row is marked synced at the run's time.
      EXPECT_EQ(row->syncedAt, now());
    }
    EXPECT_EQ(row->lastRemindedAt, reminded);  // never received, never lost
    // Every case starts with an empty remote table.
    remote.rows("tasks").clear();
  }
}

// A pulled row with a null updated_at is received but not stored, and the cursor is not advanced
// by it.
TEST_F(SyncRunTest, ARowWithoutStampIsSkippedAndTheCursorStays) {
  signIn();
  json row = remoteTask(uuidV4(), now());
  row["updated_at"] = nullptr;
  remote.put("tasks", row);
  EXPECT_EQ(sync().message, "Up to date");  // received, not applied
  EXPECT_FALSE(task(row["id"].get<std::string>()));
  // The cursor setting is absent or empty.
  EXPECT_TRUE(await(settings->getString("_sync_cursor_tasks")).value_or("").empty());
}

TEST_F(SyncRunTest, APulledSessionAttributesItsTodoAndRecountsIt) {
  signIn();
  const std::string todo = storeTask("Focus", kEarlier, "u-1", /*synced=*/true);
  const std::string session = uuidV4();
  const Instant stamp = utcInstant(2026, 3, 1, 7, 0, 0);
  remote.put("pomodoro_sessions", remoteSession(session, todo, stamp));
  testing::WriteCounter todoWrites(tasks->writes());
  EXPECT_EQ(sync().message, "Synced 1 todo(s), 1 pomodoro(s)");  // the recount went up
  // Lets follow-up work from the run finish before the rows are checked.
  settle();

  const auto made = await(attributionDao.getBySessionAndTask(session, todo));
  ASSERT_TRUE(made);
  // The attribution's stamps are taken from the session's updated_at.
  EXPECT_EQ(made->createdAt, stamp);
  EXPECT_EQ(made->updatedAt, stamp);
  EXPECT_EQ(made->userId, "u-1");
  // The attribution arrives already marked synced.
  EXPECT_TRUE(made->syncedAt);  // already on the backend
  // The fixture's counter is 1 after this run and stays 1 after the repeated run below.
  EXPECT_EQ(remotePomodoroWrites, 1);
  EXPECT_GE(todoWrites.count(), 1);
  // The recount was uploaded in the same run (its write came before the todo uploads).
  EXPECT_EQ(task(todo)->completedPomodoros, 1);
  EXPECT_EQ(remote.find("tasks", todo).value()["completed_pomodoros"], 1);

  // The same session again: equal stamp, nothing new.
  sync();
  EXPECT_EQ(remotePomodoroWrites, 1);
}

TEST_F(SyncRunTest, ARecountThatChangesNothingLeavesThePulledTodoAsItCame) {
  signIn();
  const std::string todo = uuidV4();
  json row = remoteTask(todo, kEarlier, "Focus");
  row["completed_pomodoros"] = 1;
  remote.put("tasks", row);
  remote.put("pomodoro_sessions", remoteSession(uuidV4(), todo, utcInstant(2026, 3, 1, 7, 0, 0)));
  sync();
  // Not stamped again, so not uploaded over edits made elsewhere since.
  EXPECT_EQ(task(todo)->completedPomodoros, 1);
  // updatedAt is still the pulled stamp.
  EXPECT_EQ(task(todo)->updatedAt, kEarlier);
  EXPECT_TRUE(task(todo)->syncedAt);
  EXPECT_TRUE(sent("POST", "/rest/v1/tasks").empty());
}

TEST_F(SyncRunTest, ASecondSeriesFailingEndsTheRunAndTheNextRunFinishes) {
  signIn();
  for (int i = 0; i < 3; ++i) {
    await(seriesDao.upsert(TaskSeriesCompanion::insert(uuidV4(), "S" + std::to_string(i), "daily",
                                                       kEarlier, kEarlier)));
  }
  storeTask("Todo", kEarlier, "u-1");
  // Makes the second series upload answer 500.
  remote.failUpload("task_series", 2, 500, R"({"message":"boom"})");
  EXPECT_ANY_THROW(sync());
  EXPECT_EQ(sent("POST", "/rest/v1/task_series").size(), 2u);
  EXPECT_TRUE(sent("POST", "/rest/v1/tasks").empty());
  EXPECT_TRUE(sent("POST", "/rest/v1/pomodoro_sessions").empty());
  // Two still pending: the failed series and the one after it.
  EXPECT_EQ(await(tasks->getPendingSeriesSync()).size(), 2u);  // the first one is marked

  EXPECT_EQ(sync().message, "Synced 1 todo(s), 0 pomodoro(s)");
  EXPECT_TRUE(await(tasks->getPendingSeriesSync()).empty());
}

TEST_F(SyncRunTest, AMissingAttributionsTableIsLoggedAndTheRunGoesOn) {
  signIn();
  const std::string todo = storeTask("Todo", kEarlier, "u-1");
  const std::string session = await(sessions->startSession(25, todo, "work"));
  await(attributions->setAttribute(session, {todo}));
  // From now on the backend answers as if the attributions table did not exist.
  remote.dropTable("session_attributions");
  ::testing::internal::CaptureStderr();
  const auto status = sync();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status.message, "Synced 1 todo(s), 1 pomodoro(s)");
  EXPECT_NE(log.find("attributions pull failed (remote table missing?): "), std::string::npos) << log;
  EXPECT_NE(log.find("attributions push failed (remote table missing?): "), std::string::npos) << log;
  // The attribution stays pending for a later run.
  EXPECT_EQ(await(attributions->getPendingSync()).size(), 1u);
  // No attributions cursor is saved.
  EXPECT_TRUE(await(settings->getString("_sync_cursor_attributions")).value_or("").empty());
}

// A row that fails conversion is logged and skipped, but the cursor still moves past it; a
// malformed row older than the local copy is never converted.
TEST_F(SyncRunTest, ARowThatCannotBeConvertedIsSkippedAndTheCursorMovesPastIt) {
  signIn();
  const std::string badId = uuidV4();
  // Unconvertible because its created_at is not a stamp.
  json bad = remoteTask(badId, now());
  bad["created_at"] = "yesterday";
  remote.put("tasks", bad);
  // A malformed row older than this device's edit is ignored by its stamp, never converted.
  const std::string olderId = storeTask("Local edit", now(), "u-1", true);
  // Missing its title, but an hour older than the local edit, so it loses on its stamp before
  // conversion.
  json older = remoteTask(olderId, now() - std::chrono::hours(1));
  older.erase("title");
  remote.put("tasks", older);
  const std::string goodId = uuidV4();
  // Two hours old, so it is read first in updated_at order; `bad`, at `now()`, is read last.
  remote.put("tasks", remoteTask(goodId, now() - std::chrono::hours(2), "Good"));
  // A pending local row, uploaded in the same run.
  const std::string pending = storeTask("Pending", kEarlier, "u-1");
  ::testing::internal::CaptureStderr();
  const auto status = sync();
  const std::string log = ::testing::internal::GetCapturedStderr();
  // Counted: the good row stored and the pending one uploaded.
  EXPECT_EQ(status.message, "Synced 2 todo(s), 0 pomodoro(s)");
  // The log names the skipped row and the field that failed.
  EXPECT_NE(log.find("pulled tasks row " + badId + " skipped"), std::string::npos) << log;
  EXPECT_NE(log.find("created_at"), std::string::npos) << log;
  // The older malformed row is not even mentioned in the log.
  EXPECT_EQ(log.find(olderId), std::string::npos) << log;
  EXPECT_FALSE(task(badId));
  EXPECT_EQ(task(olderId)->title, "Local edit");
  EXPECT_EQ(task(goodId)->title, "Good");
  EXPECT_TRUE(task(pending)->syncedAt);
  // The cursor stands at the last row read, the skipped one, so it is not read again.
  EXPECT_EQ(await(settings->getString("_sync_cursor_tasks")), formatPullCursor({now(), {badId}}));
}

// The next page is read while one is applied, and parsed where a core is free: on the database
// worker when it is idle, here when it is still busy. Either way a page that is no JSON fails the
// pull after the pages before it are stored with their cursor.
TEST_F(SyncRunTest, APageThatIsNoJsonFailsThePullAfterThePagesBeforeItAreStored) {
  // Runs the case twice: once with the database worker idle, once with it busy while the second
  // page arrives.
  signIn();
  const Instant base = utcInstant(2026, 3, 1, 8, 0, 0);
  // Each pass swaps which of the two replies is held.
  for (const bool workerBusy : {false, true}) {
    SCOPED_TRACE(workerBusy ? "worker still busy with the first page" : "worker idle");
    // Clears the table and both cursor settings, so each pass starts with a full read.
    exec("DELETE FROM tasks");
    await(settings->setStrings({{"_sync_cursor_tasks", ""}, {"_sync_whole_read_pos_tasks", ""}}));
    json page = json::array();
    // 1000 rows fill a page, so the pull asks for the next one; the stamps are one millisecond
    // apart, the last at 999 ms.
    for (int i = 0; i < 1000; ++i) page.push_back(remoteTask(uuidV4(), base + std::chrono::milliseconds(i)));
    const std::string first = page.front()["id"];
    const std::string last = page.back()["id"];
    // Every row up to the page's last one has arrived.
    const std::string cursorAfterPage = formatPullCursor({base + std::chrono::milliseconds(999), {last}});
    // The second page is an array by its brackets, so it is read on; its rows are not JSON.
    int reads = 0;
    // The first reply is held when the worker is to be busy, the second when it is idle.
    server.on("GET", "/rest/v1/tasks", [&](const ReceivedRequest&) {
      ++reads;
      if (reads == 1) return CannedReply{200, page.dump(), /*hold=*/workerBusy};
      return CannedReply{200, R"([{"id": nope}, {"id": nope}])", /*hold=*/!workerBusy};
    });
    // Resolving this promise ends the job that keeps the database worker busy.
    std::promise<void> unblock;
    std::shared_ptr<testing::Started<bool>> blocker;
    auto run = testing::start(service->syncNow());
    // Waits until the first held reply is parked at the server.
    ASSERT_TRUE(spinUntil([&] { return server.held() == 1; }));
    if (workerBusy) {
      // The first page's apply waits behind this job while the second page comes in.
      auto wait = [done = unblock.get_future().share()](Connection&) { return done.wait(), true; };
      // Occupies the database worker with a job that blocks until `unblock` is resolved.
      blocker = testing::start(db().run(std::move(wait)));
      // Lets the first page through; its apply queues behind the blocking job.
      server.release();
      // The second page is requested while the first is still unstored.
      ASSERT_TRUE(spinUntil([&] { return reads == 2; }));
      EXPECT_FALSE(run->finished);  // the first page is still to be stored
      // Frees the worker, so the first page is stored, and then the second page fails to parse.
      unblock.set_value();
    } else {
      // The first page is stored, and its cursor saved, while the second is on the way.
      ASSERT_TRUE(spinUntil([&] {
        // Waits until the last row of the first page is stored and the cursor points past it.
        return task(last) && await(settings->getString("_sync_cursor_tasks")) == cursorAfterPage;
      }));
      // Only now does the unparsable second page arrive.
      server.release();
    }
    ASSERT_TRUE(spinUntil([&] { return run->finished; }));
    // Either way the run ends in an error.
    EXPECT_TRUE(run->error);
    EXPECT_EQ(reads, 2);
    EXPECT_TRUE(task(first));
    EXPECT_TRUE(task(last));
    // The cursor stays where the first page left it.
    EXPECT_EQ(await(settings->getString("_sync_cursor_tasks")), cursorAfterPage);
  }
}

// A title the local store rejects skips only that row; the others are stored and the cursor still
// passes the skipped row.
TEST_F(SyncRunTest, APulledTextTheStoreRefusesSkipsItsRowAlone) {
  signIn();
  const std::string refused = uuidV4();
  // The explicit length of 3 keeps the NUL byte inside the string.
  remote.put("tasks", remoteTask(refused, now(), std::string("a\0b", 3)));
  const std::string good = uuidV4();
  remote.put("tasks", remoteTask(good, now(), "Good"));
  ::testing::internal::CaptureStderr();
  const auto status = sync();
  const std::string log = ::testing::internal::GetCapturedStderr();
  // Only the good row is counted.
  EXPECT_EQ(status.message, "Synced 1 todo(s), 0 pomodoro(s)");  // the good one, stored
  EXPECT_NE(log.find("pulled tasks row " + refused + " skipped"), std::string::npos) << log;
  EXPECT_FALSE(task(refused));
  EXPECT_EQ(task(good)->title, "Good");
  // Both rows have the same stamp, so the cursor holds the larger id, the one read last in id
  // order, whichever of the two it is.
  EXPECT_EQ(await(settings->getString("_sync_cursor_tasks")), formatPullCursor({now(), {std::max(good, refused)}}));
}

// An edit made while the row's upload is held keeps the row pending, and the next run uploads the
// edit.
TEST_F(SyncRunTest, AnEditMadeWhileItsUploadIsOnTheWayStaysPending) {
  signIn();
  const std::string id = storeTask("Before", kEarlier, "u-1");
  remote.holdUploads("tasks");
  auto run = testing::start(service->syncNow());
  // Waits until the upload of the first version is parked.
  ASSERT_TRUE(spinUntil([&] { return server.held() == 1; }));
  // Two seconds on, so the edit is stamped beyond the whole second of the version being uploaded.
  time.advance(std::chrono::seconds(2));
  await(tasks->update(id, TasksCompanion{.title = std::string("After")}));
  server.release();
  ASSERT_TRUE(spinUntil([&] { return run->finished; }));
  ASSERT_FALSE(run->error);
  EXPECT_EQ(task(id)->title, "After");
  // The row is not marked synced, since the uploaded version is not the current one.
  EXPECT_EQ(task(id)->syncedAt, std::nullopt);
  // The backend holds the version that was on the way.
  EXPECT_EQ(remote.find("tasks", id).value()["title"], "Before");

  // Stops holding uploads, so the next run's upload goes straight through.
  remote.stopHolding();
  sync();
  EXPECT_EQ(remote.find("tasks", id).value()["title"], "After");
  EXPECT_TRUE(task(id)->syncedAt);
}

// Only rows owned by the signed-in user or by nobody go up; another user's row stays local, and a
// row with a non-uuid id is refused alone.
TEST_F(SyncRunTest, OnlyTheUsersAndOwnerlessRowsGoUpAndALegacyIdFailsAlone) {
  signIn();
  const std::string mine = storeTask("Mine", kEarlier, "u-1");
  const std::string nobodys = storeTask("Nobody's", kEarlier, std::nullopt);
  const std::string theirs = storeTask("Theirs", kEarlier, "u-2");
  // A non-uuid id, which the backend refuses.
  const std::string legacy = storeTask("Legacy", kEarlier, "u-1", false, std::string("legacy-1"));
  ::testing::internal::CaptureStderr();
  const auto status = sync();
  const std::string log = ::testing::internal::GetCapturedStderr();
  // Two rows up, and the refused legacy row counted separately as kept pending.
  EXPECT_EQ(status.message, "Synced 2 todo(s), 0 pomodoro(s); 1 row(s) refused by the backend, kept pending");
  EXPECT_TRUE(task(mine)->syncedAt);
  EXPECT_TRUE(task(nobodys)->syncedAt);
  // The owner-less row now belongs to the signed-in user.
  EXPECT_EQ(task(nobodys)->userId, "u-1");
  EXPECT_EQ(task(theirs)->syncedAt, std::nullopt);
  // The other user's row is neither uploaded nor marked synced.
  EXPECT_FALSE(remote.find("tasks", theirs));
  EXPECT_EQ(task(legacy)->syncedAt, std::nullopt);
  // The log names the refused row by its id.
  EXPECT_NE(log.find("tasks row legacy-1"), std::string::npos) << log;
}

// Cursors are kept per user: after a switch of account the pull starts over without a cursor, so
// the new user's older rows still arrive.
TEST_F(SyncRunTest, CursorsBelongToOneUserAndAnotherStartsWithAFullPull) {
  signIn("u-1");
  remote.put("tasks", remoteTask(uuidV4(), now() - std::chrono::hours(1), "A's", "u-1"));
  sync();
  // The first user's run saved a cursor.
  ASSERT_TRUE(await(settings->getString("_sync_cursor_tasks")).value_or("").size() > 0);
  // B's row is older than A's cursor.
  const std::string bRow = uuidV4();
  // Five hours old, older than the cursor the first user's run left.
  remote.put("tasks", remoteTask(bRow, now() - std::chrono::hours(5), "B's", "u-2"));
  signOut();
  signIn("u-2");
  const size_t before = sent("GET", "/rest/v1/tasks").size();
  sync();
  // The new user's first pull has no updated_at filter.
  EXPECT_EQ(sent("GET", "/rest/v1/tasks").at(before).query,
            "select=*&user_id=eq.u-2&order=updated_at.asc%2Cid.asc&limit=1000");
  EXPECT_EQ(task(bRow)->title, "B's");
  // The cursors now belong to the second user.
  EXPECT_EQ(await(settings->getString("_sync_cursor_owner")), "u-2");
}

// The tags backfill makes tagged rows pending once, and its done flag keeps later runs from
// repeating it.
TEST_F(SyncRunTest, TheTagsBackfillRunsOnce) {
  signIn();
  // Clears the done flag so the backfill runs on this sync.
  await(settings->setString("_tags_backfill_v1_done", ""));
  TasksCompanion tagged;
  // Stored as synced, so nothing is pending before the run.
  const std::string a = storeTask("#work a", kEarlier, "u-1", true);
  const std::string b = storeTask("#home b", kEarlier, "u-1", true);
  storeTask("plain", kEarlier, "u-1", true);
  // The tags are set through the DAO, after which the two rows are marked synced again, so any
  // upload below comes from the backfill alone.
  await(taskDao.partialUpdate(a, TasksCompanion{.tags = std::optional<std::string>("work")}));
  await(taskDao.partialUpdate(b, TasksCompanion{.tags = std::optional<std::string>("home")}));
  await(taskDao.partialUpdate(a, TasksCompanion{.syncedAt = std::optional<Instant>(now())}));
  await(taskDao.partialUpdate(b, TasksCompanion{.syncedAt = std::optional<Instant>(now())}));
  ::testing::internal::CaptureStderr();
  sync();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("tags-backfill: cleared syncedAt on 2 local tasks with tags"), std::string::npos)
      << log;
  // Only the two tagged rows go up; the untagged one does not.
  EXPECT_EQ(sent("POST", "/rest/v1/tasks").size(), 2u);
  // The flag is set once the backfill has run.
  EXPECT_EQ(await(settings->getString("_tags_backfill_v1_done")), "1");
  sync();
  // A second run uploads nothing more.
  EXPECT_EQ(sent("POST", "/rest/v1/tasks").size(), 2u);
}

// Two overlapping runs and three replays still leave exactly one backend row per local row.
TEST_F(SyncRunTest, ReplayedAndOverlappingRunsLeaveOneRemoteRowPerKey) {
  signIn();
  std::vector<std::string> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(storeTask("T" + std::to_string(i), kEarlier, "u-1"));
  // Both runs are started without waiting, so they overlap.
  auto first = testing::start(service->syncNow());
  auto second = testing::start(service->syncNow());
  ASSERT_TRUE(spinUntil([&] { return first->finished && second->finished; }));
  EXPECT_FALSE(first->error);
  EXPECT_FALSE(second->error);
  for (int i = 0; i < 3; ++i) sync();
  // Five local rows, five backend rows: no duplicates.
  EXPECT_EQ(remote.rows("tasks").size(), 5u);
  for (const auto& id : ids) EXPECT_TRUE(task(id)->syncedAt);
}

// A run that had nothing to upload does not keep a later pending row from going up, whether it was
// made pending through this program's connection or through another.
TEST_F(SyncRunTest, RowsMadePendingAfterARunWithNothingToUploadGoUpNextRun) {
  signIn();
  EXPECT_EQ(sync().message, "Up to date");
  EXPECT_EQ(sync().message, "Up to date");
  // Through the program's own connection, and through another one (another process's).
  const std::string own = storeTask("Own", kEarlier, "u-1");
  // A row stored after the idle runs goes up.
  EXPECT_EQ(sync().message, "Synced 1 todo(s), 0 pomodoro(s)");
  EXPECT_TRUE(task(own)->syncedAt);
  sync();
  ASSERT_EQ(sync().message, "Up to date");
  // A second connection to the same database, standing in for another process.
  auto other = openAnother();
  // Clears the synced mark directly in SQL, bypassing the repositories.
  await(other->execute("UPDATE tasks SET synced_at = NULL WHERE id = ?", {own}));
  other->close();
  // The next run still finds the row pending and uploads it.
  EXPECT_EQ(sync().message, "Synced 1 todo(s), 0 pomodoro(s)");
  EXPECT_TRUE(task(own)->syncedAt);
}

// Twenty uploads in one run reach the server from at most two client addresses, so they reuse a
// connection.
TEST_F(SyncRunTest, UploadsOfOneRunShareTheirConnection) {
  signIn();
  for (int i = 0; i < 20; ++i) storeTask("T" + std::to_string(i), kEarlier, "u-1");
  sync();
  std::set<std::string> peers;
  for (const auto& r : sent("POST", "/rest/v1/tasks")) peers.insert(r.peer);
  ASSERT_EQ(sent("POST", "/rest/v1/tasks").size(), 20u);
  // `peer` is the client end of each request's connection.
  EXPECT_LE(peers.size(), 2u) << "a new connection per row uploaded";
}


// The account is deleted while the pull's second page is held; that page is not stored, the run
// fails, and no rows remain.
TEST_F(SyncRunTest, AnAccountDeletedDuringThePullHasNoPageStoredAfterTheDeletion) {
  signIn();
  // The account deletion request succeeds.
  server.on("POST", "/functions/v1/delete-account", [](const ReceivedRequest&) { return CannedReply{200, "{}"}; });
  json first = json::array();
  json second = json::array();
  // 1500 rows, one second apart: a full first page of 1000 and a second page of 500.
  for (int i = 0; i < 1500; ++i) (i < 1000 ? first : second).push_back(remoteTask(uuidV4(), kEarlier + std::chrono::seconds(i)));
  // The second page is on the way while the account is deleted.
  int reads = 0;
  // The first page is answered at once, the second held, and any later read gets an empty page.
  server.on("GET", "/rest/v1/tasks", [&](const ReceivedRequest&) {
    ++reads;
    if (reads == 1) return CannedReply{200, first.dump()};
    if (reads == 2) return CannedReply{200, second.dump(), /*hold=*/true};
    return CannedReply{200, "[]"};
  });
  auto run = testing::start(service->syncNow());
  // Waits until the first page is stored and the second reply is parked.
  ASSERT_TRUE(spinUntil([&] { return server.held() == 1 && countRows("tasks") == 1000; }));
  // Deletes the account and then the user's local rows, while the second page is still on the way.
  runUntilComplete(auth->deleteAccount());
  runUntilComplete(db().deleteUserRows("u-1"));
  // The second page arrives only after the deletion.
  server.release();
  ASSERT_TRUE(spinUntil([&] { return run->finished; }));
  settle();
  EXPECT_TRUE(run->error);
  // No third read is made after the second page.
  EXPECT_EQ(reads, 2);
  // Nothing from the second page was stored after the deletion.
  EXPECT_EQ(countRows("tasks"), 0);
}

// A cursor saved as a stamp alone is read as every row up to that stamp having arrived, and the
// run moves on to the rows after it.
TEST_F(SyncRunTest, ACursorStoredAsAStampAloneGoesOnAfterThatStamp) {
  signIn();
  sync();  // the account's first run
  // A stamp with a microsecond part, matching the cursor text set below.
  const Instant stamp = utcInstant(2026, 3, 1, 9, 5, 0) + Micros(123456);
  // The older form of the cursor: every row up to its stamp has arrived.
  const std::string arrived = uuidV4();
  remote.put("tasks", remoteTask(arrived, stamp));
  // The row at the cursor's stamp is also stored locally, as if pulled before.
  await(taskDao.upsert(taskFromWire(remoteTask(arrived, stamp), stamp)));
  const std::string later = uuidV4();
  remote.put("tasks", remoteTask(later, stamp + std::chrono::seconds(2)));
  // The cursor in its older form: a stamp with no ids.
  await(settings->setString("_sync_cursor_tasks", "2026-03-01T09:05:00.123456Z"));
  // Only the row two seconds after the stamp is counted.
  EXPECT_EQ(sync().message, "Synced 1 todo(s), 0 pomodoro(s)");
  EXPECT_TRUE(task(later));
  // The cursor is saved again in the stamp-and-ids form.
  EXPECT_EQ(await(settings->getString("_sync_cursor_tasks")),
            formatPullCursor({stamp + std::chrono::seconds(2), {later}}));
}

// The pull of this run finds nothing: the backend's rows meet the uploads.
void skipThePull(SettingsRepository& settings, Instant now) {
  // Sets the owner to u-1, every table's cursor to a stamp far in the future and the whole-read
  // mark to `now`, so the run reads from the cursors without a whole read and finds no rows.
  runUntilComplete(settings.setStrings({{"_sync_cursor_owner", "u-1"},
                                        {"_sync_cursor_task_series", "2100-01-01T00:00:00.000Z"},
                                        {"_sync_cursor_tasks", "2100-01-01T00:00:00.000Z"},
                                        {"_sync_cursor_sessions", "2100-01-01T00:00:00.000Z"},
                                        {"_sync_cursor_attributions", "2100-01-01T00:00:00.000Z"},
                                        {"_sync_whole_read_at", formatUtcInstant(now)}}));
}

// A table of upload conflicts: with the pull skipped, the local row's upload meets the backend's
// row, which is replaced unless it is newer at whole seconds, and the local row then takes the
// kept one.
TEST_F(SyncRunTest, AnUploadNeverReplacesANewerBackendRowAndTheLocalRowTakesIt) {
  signIn();
  const Instant base = utcInstant(2026, 3, 1, 8, 0, 0);
  struct Case {
    const char* name;
    std::optional<Micros> remoteOffset;  // the backend's stamp minus the local one; none: no row there
    bool replaced;
  };
  const Case cases[] = {
      {"no row there: inserted", std::nullopt, true},
      {"a second older: replaced", -std::chrono::seconds(1), true},
      {"half a second older, in the second before: replaced", -Micros(500000), true},
      {"equal: replaced, as an edit within the second of its last upload", Micros(0), true},
      {"later within the same second: not newer at whole seconds, replaced", Micros(400000), true},
      {"a second newer: kept, and taken here", std::chrono::seconds(1), false},
      {"one and a half seconds newer: kept, and taken here", Micros(1500000), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with an empty remote table and a pull that finds nothing.
    remote.rows("tasks").clear();
    skipThePull(*settings, now());
    // Stored pending at `base`, so it is uploaded.
    const std::string id = storeTask("Local", base, "u-1");
    if (c.remoteOffset) remote.put("tasks", remoteTask(id, base + *c.remoteOffset, "Remote"));
    sync();
    const auto row = task(id);
    ASSERT_TRUE(row);
    const json backend = remote.find("tasks", id).value();
    EXPECT_EQ(backend["title"], c.replaced ? "Local" : "Remote");
    EXPECT_EQ(row->title, backend["title"]);
    // When kept, the local row takes the backend stamp at whole seconds: `base` plus 1.5 s is
    // stored as `base` plus 1 s.
    EXPECT_EQ(row->updatedAt, c.replaced ? base : atWholeSeconds(base + *c.remoteOffset));
    EXPECT_TRUE(row->syncedAt);
    // Either way there is one backend row for the key.
    EXPECT_EQ(remote.rows("tasks").size(), 1u);
  }
}

TEST_F(SyncRunTest, SeriesSessionsAndAttributionsKeepANewerBackendRowByTheirKeys) {
  signIn();
  // With the pull skipped, the backend rows are met only by the uploads.
  skipThePull(*settings, now());
  const Instant base = utcInstant(2026, 3, 1, 8, 0, 0);
  const Instant newer = base + std::chrono::seconds(30);
  const std::string todo = uuidV4();
  const std::string seriesId = uuidV4();
  await(seriesDao.upsert(TaskSeriesCompanion::insert(seriesId, "Local", "daily", base, base)));
  // The backend's series is the local one in wire form, retitled and stamped 30 seconds later.
  json series = seriesToWire(*await(seriesDao.getById(seriesId)), "u-1");
  series["title"] = "Remote";
  series["updated_at"] = backendStamp(newer);
  remote.put("task_series", series);
  const std::string sessionId = uuidV4();
  // The local session, stamped at `base`.
  await(sessionDao.upsert(PomodoroSessionsCompanion::insert(sessionId, "work", base, 25, "completed", base, base)));
  // The backend's session is 30 seconds newer and carries a note.
  json session = remoteSession(sessionId, todo, newer);
  session["note"] = "Remote";
  remote.put("pomodoro_sessions", session);
  // Two attributions of one session: the key is the pair.
  const std::string otherTodo = uuidV4();
  for (const auto& taskId : {todo, otherTodo}) {
    await(attributionDao.upsert(SessionAttributionsCompanion{.sessionId = sessionId,
                                                             .taskId = taskId,
                                                             .createdAt = base,
                                                             .updatedAt = base,
                                                             .userId = std::optional<std::string>("u-1"),
                                                             .deletedAt = std::optional<Instant>(),
                                                             .syncedAt = std::optional<Instant>()}));
  }
  // The backend holds only the first pair, newer and deleted.
  remote.put("session_attributions", json{{"session_id", sessionId}, {"task_id", todo}, {"user_id", "u-1"},
                                          {"created_at", backendStamp(base)}, {"updated_at", backendStamp(newer)},
                                          {"deleted_at", backendStamp(newer)}});
  sync();
  EXPECT_EQ(remote.find("task_series", seriesId).value()["title"], "Remote");
  EXPECT_EQ(await(seriesDao.getById(seriesId))->title, "Remote");
  EXPECT_EQ(remote.find("pomodoro_sessions", sessionId).value()["note"], "Remote");
  EXPECT_EQ(await(sessionDao.getById(sessionId))->note, "Remote");
  const auto kept = await(attributionDao.getBySessionAndTask(sessionId, todo));
  // The local attribution takes the backend's deletion and is marked synced.
  EXPECT_EQ(kept->deletedAt, newer);
  EXPECT_TRUE(kept->syncedAt);
  // The other attribution of the session went up beside it.
  EXPECT_EQ(remote.rows("session_attributions").size(), 2u);
  EXPECT_TRUE(await(attributionDao.getBySessionAndTask(sessionId, otherTodo))->syncedAt);
  // No attribution is left pending.
  EXPECT_EQ(await(attributions->getPendingSync()).size(), 0u);
}

// Triggers that arrive while a run is uploading collapse into exactly one more run, and each row
// is uploaded once across both runs.
TEST_F(SyncRunTest, TriggersDuringARunMakeExactlyOneMoreRunAndEachRowGoesUpOnce) {
  signIn();
  std::vector<std::string> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(storeTask("T" + std::to_string(i), kEarlier, "u-1"));
  remote.holdUploads("tasks");
  auto first = testing::start(service->syncNow());
  ASSERT_TRUE(spinUntil([&] { return server.held() == 1; }));
  // The debounced writes, the window's focus and the pull's recounts, while the run uploads.
  std::vector<std::shared_ptr<testing::Started<SyncStatus>>> triggers;
  // Three more triggers while the first run is held.
  for (int i = 0; i < 3; ++i) triggers.push_back(testing::start(service->syncNow()));
  // Stops holding before the held reply is released, so the follow-up run is not held.
  remote.stopHolding();
  server.release();
  ASSERT_TRUE(spinUntil([&] {
    return first->finished && std::all_of(triggers.begin(), triggers.end(), [](auto& t) { return t->finished; });
  }));
  ASSERT_FALSE(first->error);
  EXPECT_EQ(first->value->message, "Synced 5 todo(s), 0 pomodoro(s)");
  for (const auto& trigger : triggers) {
    ASSERT_FALSE(trigger->error);
    // Every trigger gets the status of the same single follow-up run.
    EXPECT_EQ(trigger->value, triggers[0]->value);  // the one run after
  }
  // Two runs: each reads the series once.
  EXPECT_EQ(sent("GET", "/rest/v1/task_series").size(), 2u);
  for (const auto& id : ids) {
    int updates = 0;
    // Counts the PATCHes whose query names this id: exactly one.
    for (const auto& r : sent("PATCH", "/rest/v1/tasks")) updates += r.query.find(id) != std::string::npos;
    EXPECT_EQ(updates, 1) << id;
  }
  // Five inserts in all, one per row.
  EXPECT_EQ(sent("POST", "/rest/v1/tasks").size(), 5u);

  // Idle again: a trigger runs at once.
  sync();
  // Once idle, a trigger starts a run at once, which reads the series a third time.
  EXPECT_EQ(sent("GET", "/rest/v1/task_series").size(), 3u);
}

// A run triggered during a whole read reads from the cursors the whole read left, not from the
// start again.
TEST_F(SyncRunTest, ARunFollowingAWholeReadReadsFromTheCursors) {
  signIn();
  // One remote row, so the whole read returns a page before its empty one.
  remote.put("tasks", remoteTask(uuidV4(), kEarlier));
  // The series read is held, so the first run is parked at that read.
  server.on("GET", "/rest/v1/task_series", [](const ReceivedRequest&) { return CannedReply{200, "[]", true}; });
  auto first = testing::start(service->syncNow());  // no mark yet: every table read whole
  ASSERT_TRUE(spinUntil([&] { return server.held() == 1; }));
  // The second run is triggered while the first is held.
  auto next = testing::start(service->syncNow());
  // Later series reads are answered at once.
  server.on("GET", "/rest/v1/task_series", [](const ReceivedRequest&) { return CannedReply{200, "[]"}; });
  server.release();
  ASSERT_TRUE(spinUntil([&] { return first->finished && next->finished; }));
  const auto pulls = sent("GET", "/rest/v1/tasks");
  // Each run reads the table to its empty page: the whole read from the start, the next from
  // its cursor.
  ASSERT_EQ(pulls.size(), 4u);
  // The whole read has no updated_at filter.
  EXPECT_EQ(pulls[0].query.find("updated_at="), std::string::npos) << pulls[0].query;
  // The next run's read carries one.
  EXPECT_NE(pulls[2].query.find("updated_at=gt."), std::string::npos) << pulls[2].query;
}

// Three rows in a row refused with the same response stop every upload with one message; the rest
// are held back and all stay pending.
TEST_F(SyncRunTest, ARefusalAlikeForThreeRowsInARowStopsTheUploadsWithOneMessage) {
  signIn();
  for (int i = 0; i < 10; ++i) storeTask("T" + std::to_string(i), kEarlier, "u-1");
  const std::string session = uuidV4();
  await(sessionDao.upsert(PomodoroSessionsCompanion::insert(session, "work", kEarlier, 25, "completed", kEarlier,
                                                            kEarlier)));
  const std::string refusal = R"({"code":"42501","message":"new row violates row-level security policy"})";
  server.on("PATCH", "/rest/v1/tasks", [&](const ReceivedRequest&) { return CannedReply{403, refusal}; });
  ::testing::internal::CaptureStderr();
  const auto status = sync();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status.message,
            "Synced 0 todo(s), 0 pomodoro(s); uploads stopped after 3 row(s) refused alike by the backend, 8 row(s) "
            "held back, all kept pending");
  // The uploads stop after the third refusal.
  EXPECT_EQ(sent("PATCH", "/rest/v1/tasks").size(), 3u);
  // The session upload is never tried.
  EXPECT_TRUE(sent("PATCH", "/rest/v1/pomodoro_sessions").empty());
  // No per-row refusal lines are logged.
  EXPECT_EQ(log.find("refused, kept pending"), std::string::npos) << log;
  const size_t message = log.find("uploads stopped: the backend refused 3 rows in a row alike");
  EXPECT_NE(message, std::string::npos) << log;
  // The stop message appears only once in the log.
  EXPECT_EQ(log.find("uploads stopped", message + 1), std::string::npos) << log;
  EXPECT_EQ(await(tasks->getPendingSync()).size(), 10u);
  EXPECT_EQ(await(sessions->getPendingSync()).size(), 1u);
}

// Rows naming one old non-uuid todo are each refused with the same text; that is the rows' own
// refusal, not the backend's, and the rows behind them still go up.
TEST_F(SyncRunTest, RowsRefusedAlikeForAValueTheBackendCannotReadDoNotStopTheUploads) {
  signIn();
  for (int i = 0; i < 5; ++i) storeTask("T" + std::to_string(i), kEarlier, "u-1");
  const std::string session = uuidV4();
  await(sessionDao.upsert(PomodoroSessionsCompanion::insert(session, "work", kEarlier, 25, "completed", kEarlier,
                                                            kEarlier)));
  // A refusal naming a value that is not a uuid.
  const std::string refusal = R"({"code":"22P02","message":"invalid input syntax for type uuid: \"legacy-7\""})";
  server.on("PATCH", "/rest/v1/tasks", [&](const ReceivedRequest&) { return CannedReply{400, refusal}; });
  const auto status = sync();
  // The message says nothing of stopped uploads.
  EXPECT_EQ(status.message.value_or("").find("uploads stopped"), std::string::npos) << status.message.value_or("");
  EXPECT_EQ(sent("PATCH", "/rest/v1/tasks").size(), 5u);
  EXPECT_EQ(sent("PATCH", "/rest/v1/pomodoro_sessions").size(), 1u);
  EXPECT_EQ(await(tasks->getPendingSync()).size(), 5u);
  EXPECT_EQ(await(sessions->getPendingSync()).size(), 0u);
}

}  // namespace
}  // namespace kelvara
