#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/base/log.h"
#include "app/base/started_task.h"
#include "app/base/uuid.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/iso_instant.h"
#include "app/data/local/stored_precision.h"
#include "app/data/repositories/settings_keys.h"
#include "tests/data/sync/backend_test_support.h"
#include "tests/data/sync/sync_run_fixture.h"
#include "tests/support/backend_fixture.h"

namespace kelvara {
namespace {

using nlohmann::json;
using testing::BackendFault;
using testing::BackendFixture;
using testing::BackendUser;

BackendFixture& backend() { return BackendFixture::shared(); }

Instant atWholeSeconds(Instant t) { return fromStoredSeconds(toStoredSeconds(t)); }

// This home (device A) against the stand-in; device B is the stand-in's SDK client of the same
// account, which writes and reads the backend as another copy of the program would.
class StandinUploadTest : public testing::SyncServiceTest {
 protected:
  StandinUploadTest() {
    backend().reset();
    time.setNow(SystemClock().now());
    start();
    user = backend().makeUser();
    runUntilComplete(supabase->client()->signInWithFragment(user.callbackFragment));
  }
  ~StandinUploadTest() override { stopSync(); }

  void start() { startSync(backendConfig(backend().url(), backend().anonKey()), time); }
  // The program ends and starts again on the same files.
  void restart() {
    stopSync();
    start();
    ASSERT_TRUE(supabase->client()->currentUser());
  }

  SyncStatus sync() { return runUntilComplete(service->syncNow()); }
  json backendRow(const std::string& table, const std::string& id) {
    const json rows =
        backend().sql("select row_to_json(t)::text as j from public." + table + " t where id::text = $1", {id});
    return rows.empty() ? json() : json::parse(rows[0].at("j").get<std::string>());
  }
  // What device B reads of the row.
  json deviceRow(const std::string& table, const std::string& id) {
    const json read = backend().device(user, {{"op", "select"}, {"table", table}, {"eq", {{"id", id}}}});
    return read.at("data").empty() ? json() : read.at("data")[0];
  }
  // Device B saves its copy of a row.
  void deviceSaves(const std::string& table, json row) {
    const json stored = backend().device(user, {{"op", "upsert"}, {"table", table}, {"row", row}});
    ASSERT_LT(stored.at("status").get<int>(), 300) << stored.dump();
  }
  // The requests that wrote the row `id` of `table` (its conditional update or its insert).
  size_t writesOf(const std::string& table, const std::string& id) {
    size_t n = 0;
    for (const auto& entry : backend().requests()) {
      if (entry.value("kind", "") != "http" || entry.value("path", "") != "/rest/v1/" + table) continue;
      const std::string method = entry.value("method", "");
      if (method == "PATCH" && entry.at("query").dump().find("\"eq." + id + "\"") != std::string::npos) ++n;
      if (method == "POST" && entry.at("body").is_object() && entry.at("body").value("id", "") == id) ++n;
    }
    return n;
  }
  // A daily series "Read" with the note "ch 1", and an occurrence of it that follows it.
  void storeSeries(const std::string& id, const std::string& notes = "ch 1") {
    TaskSeriesCompanion series = TaskSeriesCompanion::insert(id, "Read", "daily", now(), now());
    series.userId = std::optional<std::string>(user.id);
    series.notes = std::optional<std::string>(notes);
    await(seriesDao.upsert(series));
  }
  void storeOccurrence(const std::string& id, const std::string& seriesId, const std::string& date,
                       const std::string& notes = "ch 1") {
    storeTodo("Read", {.notes = notes, .dueDate = date, .seriesId = seriesId, .occurrenceDate = date}, id);
  }
  // storeSeries and one storeOccurrence, uploaded: their ids.
  std::pair<std::string, std::string> uploadedSeriesWithOccurrence() {
    const std::string seriesId = uuidV4();
    const std::string occurrence = uuidV4();
    storeSeries(seriesId);
    storeOccurrence(occurrence, seriesId, "2026-03-10");
    sync();
    EXPECT_TRUE(await(taskDao.getById(occurrence))->syncedAt);
    return {seriesId, occurrence};
  }
  // The todo holds `title` and `notes` on the backend, on B and on A, where it is uploaded.
  void expectTodoEverywhere(const std::string& id, const std::string& title, const std::string& notes) {
    const json there = backendRow("tasks", id);
    for (const json& row : {there, deviceRow("tasks", id)}) {
      EXPECT_EQ(row.at("title"), title);
      EXPECT_EQ(row.at("notes"), notes);
    }
    const auto onA = await(taskDao.getById(id));
    ASSERT_TRUE(onA);
    EXPECT_EQ(onA->title, title);
    EXPECT_EQ(onA->notes, notes);
    EXPECT_EQ(onA->updatedAt, atWholeSeconds(*parseInstantLenient(there.at("updated_at").get<std::string>())));
    EXPECT_TRUE(onA->syncedAt);
  }
  std::string storeTodo(const std::string& title, TasksCompanion rest = {}, std::optional<std::string> id = {}) {
    rest.userId = std::optional<std::string>(user.id);
    const std::string key = id.value_or(uuidV4());
    await(taskDao.upsert(TasksCompanion::insert(key, title, now(), now(), rest)));
    return key;
  }

  BackendUser user;
};

// Device A renames a series while device B's edit of one of its occurrences is on the backend or
// comes after: the series carries A's title and the occurrence B's own values, on the backend, on
// A and on B, row by row.
TEST_F(StandinUploadTest, AnOccurrenceEditedOnOneDeviceKeepsItsValuesWhenTheOtherRenamesTheSeries) {
  struct Case {
    std::string name;
    bool titleEditedOnB;   // else the title still follows the series on B
    bool noteEditedOnB;    // else the note still follows the series on B
    bool bUploadsFirst;    // else A renames and syncs before B edits
    bool aRewritesNote;    // A's series edit gives the note "ch 2" too
    std::string title;     // the occurrence's title at the end
    std::string notes;     // and its note
  };
  const std::vector<Case> cases = {
      {"B's title and note on the backend before A renames", true, true, true, false, "B's title", "B's note"},
      {"B's note on the backend before A renames", false, true, true, false, "Study", "B's note"},
      {"A renames and syncs before B edits", true, true, false, false, "B's title", "B's note"},
      // A's first try finds B's title: it goes again with the note alone.
      {"B's title on the backend before A renames and rewrites the note", true, false, true, true, "B's title",
       "ch 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string seriesId = uuidV4();
    const std::string occurrence = uuidV4();
    const std::string other = uuidV4();  // an occurrence nobody edited alone
    storeSeries(seriesId);
    storeOccurrence(occurrence, seriesId, "2026-03-10");
    storeOccurrence(other, seriesId, "2026-03-11");
    sync();
    const json bCopy = deviceRow("tasks", occurrence);
    ASSERT_FALSE(bCopy.is_null());
    auto bEdits = [&](Instant at) {
      json row = bCopy;
      if (c.titleEditedOnB) row["title"] = "B's title";
      if (c.noteEditedOnB) row["notes"] = "B's note";
      row["updated_at"] = formatUtcInstant(at);
      deviceSaves("tasks", row);
    };

    time.advance(std::chrono::seconds(20));
    if (c.bUploadsFirst) bEdits(now() - std::chrono::seconds(10));
    TaskSeriesCompanion edit{.title = std::string("Study")};
    if (c.aRewritesNote) edit.notes = std::optional<std::string>("ch 2");
    await(tasks->updateRepeatSeries(seriesId, edit));
    sync();
    if (!c.bUploadsFirst) {
      bEdits(now() + std::chrono::seconds(10));
      time.advance(std::chrono::seconds(20));
      sync();
    }
    sync();

    auto agree = [&] {
      const json seriesThere = backendRow("task_series", seriesId);
      EXPECT_EQ(seriesThere.at("title"), "Study");
      EXPECT_EQ(deviceRow("task_series", seriesId).at("title"), "Study");
      EXPECT_EQ(await(seriesDao.getById(seriesId))->title, "Study");
      struct Expected {
        std::string id, title, notes;
      };
      const std::string seriesNote = c.aRewritesNote ? "ch 2" : "ch 1";
      for (const auto& e : {Expected{occurrence, c.title, c.notes}, Expected{other, "Study", seriesNote}}) {
        SCOPED_TRACE(e.id == occurrence ? "the occurrence B edited" : "the other occurrence");
        expectTodoEverywhere(e.id, e.title, e.notes);
      }
    };
    agree();
    sync();
    agree();
  }
}

// A newer backend series this version cannot read (an array with a null in it) is that row's own
// problem: the todos and the session behind it go up, the run says so, and the next run neither
// sends it again nor logs it again.
TEST_F(StandinUploadTest, ANewerBackendRowThisVersionCannotReadHoldsBackNoOtherRow) {
  const std::string seriesId = "00000000-0000-4000-8000-00000000000a";
  TaskSeriesCompanion series = TaskSeriesCompanion::insert(seriesId, "Here", "weekly", now(), now());
  series.userId = std::optional<std::string>(user.id);
  await(seriesDao.upsert(series));
  backend().sql(R"(insert into public.task_series (id, user_id, title, repeat_type, repeat_days, created_at, updated_at)
                   values ($1::uuid, $2::uuid, 'There', 'weekly', '{1,NULL}', now() - interval '1 hour',
                           now() + interval '1 hour'))",
                {seriesId, user.id});
  std::vector<std::string> todos;
  for (int i = 0; i < 3; ++i) todos.push_back(storeTodo("Todo " + std::to_string(i)));
  const std::string session = uuidV4();
  await(sessionDao.upsert(PomodoroSessionsCompanion::insert(session, "work", now(), 25, "completed", now(), now())));

  ::testing::internal::CaptureStderr();
  const SyncStatus status = sync();
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status.message,
            "Synced 3 todo(s), 1 pomodoro(s); 1 row(s) left as they are: the backend's newer row cannot be read by "
            "this version");
  for (const auto& id : todos) {
    EXPECT_TRUE(await(taskDao.getById(id))->syncedAt) << id;
    EXPECT_FALSE(backendRow("tasks", id).is_null()) << id;
  }
  EXPECT_TRUE(await(sessionDao.getById(session))->syncedAt);
  EXPECT_EQ(await(seriesDao.getById(seriesId))->title, "Here");
  EXPECT_FALSE(await(seriesDao.getById(seriesId))->syncedAt);
  EXPECT_EQ(backendRow("task_series", seriesId).at("title"), "There");
  const std::string line = "upload of task_series row " + seriesId + " left as it is";
  EXPECT_NE(log.find(line), std::string::npos) << log;

  const size_t writes = writesOf("task_series", seriesId);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(sync().message.value_or("").find("left as they are"), std::string::npos);
  log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find(line), std::string::npos) << log;
  EXPECT_EQ(writesOf("task_series", seriesId), writes);
}

// Rows the backend refuses for themselves are not counted as synced, and a row it can never take
// as it is goes up again only after a restart or once it changes; it stays pending meanwhile.
TEST_F(StandinUploadTest, ARowTheBackendCanNeverTakeIsSentAgainOnlyAfterARestartOrAnEdit) {
  const BackendUser stranger = backend().makeUser();
  struct Case {
    std::string name;
    std::function<std::string()> store;
  };
  const std::vector<Case> cases = {
      {"a legacy id", [&] { return storeTodo("Legacy", {}, std::string("legacy-7")); }},
      {"a day the backend has not", [&] { return storeTodo("No such day", {.dueDate = std::string("2026-02-30")}); }},
      {"another account's key",
       [&] {
         const std::string id = storeTodo("Mine");
         json row = {{"id", id}, {"user_id", stranger.id}, {"title", "Theirs"}, {"completed_pomodoros", 0},
                     {"is_completed", false}, {"is_pinned", false}, {"sort_order", 0},
                     {"created_at", "2026-02-01T08:00:00.000Z"}, {"updated_at", "2026-02-01T08:05:00.000Z"}};
         EXPECT_LT(backend().device(stranger, {{"op", "upsert"}, {"table", "tasks"}, {"row", row}}).at("status"), 300);
         return id;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An account of its own for each case: its first run has nothing to pull.
    user = backend().makeUser();
    runUntilComplete(supabase->client()->signInWithFragment(user.callbackFragment));
    const std::string refused = c.store();
    const std::string fine = storeTodo("Fine");
    EXPECT_EQ(sync().message, "Synced 1 todo(s), 0 pomodoro(s); 1 row(s) refused by the backend, kept pending");
    const size_t sent = writesOf("tasks", refused);
    EXPECT_GT(sent, 0u);
    EXPECT_TRUE(await(taskDao.getById(fine))->syncedAt);

    EXPECT_EQ(sync().message.value_or("").find("refused"), std::string::npos);
    EXPECT_EQ(writesOf("tasks", refused), sent) << "not sent again as it was";
    EXPECT_FALSE(await(taskDao.getById(refused))->syncedAt);
    EXPECT_EQ(runUntilComplete(service->status()).pendingTasks, 1);

    restart();
    sync();
    const size_t afterRestart = writesOf("tasks", refused);
    EXPECT_GT(afterRestart, sent) << "sent again after a restart";
    sync();
    EXPECT_EQ(writesOf("tasks", refused), afterRestart);

    time.advance(std::chrono::seconds(2));
    await(tasks->update(refused, TasksCompanion{.notes = std::string("edited")}));
    sync();
    EXPECT_GT(writesOf("tasks", refused), afterRestart) << "sent again once it changed";
    EXPECT_FALSE(await(taskDao.getById(refused))->syncedAt);
    // Out of the way of the next case.
    await(taskDao.partialUpdate(refused, TasksCompanion{.syncedAt = std::optional<Instant>(now())}));
  }
}

// A second series edit made while the upload of the first is on its way reaches the occurrence
// too: on the backend, on A and on B.
TEST_F(StandinUploadTest, ASeriesEditMadeWhileTheLastOneGoesUpReachesTheOccurrence) {
  struct Case {
    std::string name;
    TaskSeriesCompanion second;  // after {.title = "Study"}
    std::string title, notes;    // the occurrence's and the series' at the end
  };
  const std::vector<Case> cases = {
      {"renamed again", {.title = std::string("Learn")}, "Learn", "ch 1"},
      {"renamed back", {.title = std::string("Read")}, "Read", "ch 1"},
      {"a new note", {.notes = std::optional<std::string>("ch 2")}, "Study", "ch 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [seriesId, occurrence] = uploadedSeriesWithOccurrence();

    time.advance(std::chrono::seconds(20));
    await(tasks->updateRepeatSeries(seriesId, {.title = std::string("Study")}));
    // The occurrence's upload is answered late: the second edit lands before its answer.
    BackendFault late{.method = "PATCH", .pathPattern = "/rest/v1/tasks", .delayMs = 3000};
    backend().fault(late);
    const size_t before = writesOf("tasks", occurrence);
    Completion<SyncStatus> running = startNow(service->syncNow(), "sync under test");
    ASSERT_TRUE(BackendFixture::runUntil([&] { return writesOf("tasks", occurrence) > before; }));
    time.advance(std::chrono::seconds(20));
    await(tasks->updateRepeatSeries(seriesId, c.second));
    ASSERT_TRUE(BackendFixture::runUntil([&] { return running.done(); }));
    sync();
    sync();

    for (const json& seriesThere : {backendRow("task_series", seriesId), deviceRow("task_series", seriesId)}) {
      EXPECT_EQ(seriesThere.at("title"), c.title);
      EXPECT_EQ(seriesThere.at("notes"), c.notes);
    }
    expectTodoEverywhere(occurrence, c.title, c.notes);
  }
}

// What a series edit noted for an occurrence goes once the occurrence no longer waits for upload,
// however it stopped waiting: the notes do not pile up.
TEST_F(StandinUploadTest, AnOccurrenceThatNoLongerWaitsForUploadLeavesNoMarkBehind) {
  struct Case {
    std::string name;
    std::function<void(json&)> bChanges;  // B's newer copy of the occurrence, which A's pull takes
  };
  const std::vector<Case> cases = {
      {"B edits it", [](json& row) { row["notes"] = "B's note"; }},
      {"B deletes it", [](json& row) { row["deleted_at"] = row["updated_at"]; }},
  };
  const std::string marksKey(settings_keys::kSeriesEditMarks);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [seriesId, occurrence] = uploadedSeriesWithOccurrence();
    const json bCopy = deviceRow("tasks", occurrence);
    ASSERT_FALSE(bCopy.is_null());

    time.advance(std::chrono::seconds(20));
    await(tasks->updateRepeatSeries(seriesId, {.title = std::string("Study")}));
    ASSERT_NE(await(settings->getString(marksKey)).value_or("").find(occurrence), std::string::npos);
    json row = bCopy;
    row["updated_at"] = formatUtcInstant(now() + std::chrono::seconds(10));
    c.bChanges(row);
    deviceSaves("tasks", row);
    time.advance(std::chrono::seconds(20));
    sync();
    const auto onA = await(taskDao.getById(occurrence));
    if (onA) {
      EXPECT_TRUE(onA->syncedAt);
    }

    // Another todo waits for upload, so the next run reads what waits.
    storeTodo("Something else");
    sync();
    EXPECT_EQ(await(settings->getString(marksKey)).value_or("").find(occurrence), std::string::npos);
  }
}

// A note too long to filter by in a request line: A's series edit of it still goes up, next to B's
// title for the occurrence, instead of being refused on every run.
TEST_F(StandinUploadTest, ASeriesEditOfALongNoteReachesTheOccurrenceBesideTheOtherDevicesTitle) {
  std::string longNote;
  for (int i = 0; i < 3000; ++i) longNote += "第";
  const std::string seriesId = uuidV4();
  const std::string occurrence = uuidV4();
  storeSeries(seriesId, longNote);
  storeOccurrence(occurrence, seriesId, "2026-03-10", longNote);
  sync();
  json bCopy = deviceRow("tasks", occurrence);
  ASSERT_FALSE(bCopy.is_null());
  time.advance(std::chrono::seconds(20));
  bCopy["title"] = "B's title";
  bCopy["updated_at"] = formatUtcInstant(now() - std::chrono::seconds(10));
  deviceSaves("tasks", bCopy);

  await(tasks->updateRepeatSeries(seriesId, {.title = std::string("Study"),
                                             .notes = std::optional<std::string>("ch 2")}));
  const SyncStatus status = sync();
  EXPECT_EQ(status.message.value_or("").find("refused"), std::string::npos) << status.message.value_or("");
  sync();
  expectTodoEverywhere(occurrence, "B's title", "ch 2");
  EXPECT_EQ(backendRow("task_series", seriesId).at("notes"), "ch 2");
}

}  // namespace
}  // namespace kelvara
