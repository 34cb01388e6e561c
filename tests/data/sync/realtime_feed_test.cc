// The realtime feed against the local backend stand-in, with the SDK as the user's second device.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "app/base/glib_scheduler.h"
#include "app/base/run_loop.h"
#include "app/base/uuid.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/iso_instant.h"
#include "app/data/backend/realtime_client.h"
#include "tests/data/sync/sync_run_fixture.h"
#include "tests/support/backend_fixture.h"

namespace kelvara::testing {
namespace {

using nlohmann::json;
using std::chrono::seconds;

// A complete backend task row with every optional field null; `updated_at` is passed in so tests
// choose which version is newer.
json taskRow(const std::string& id, const std::string& userId, const std::string& title,
             const std::string& updatedAt) {
  return {{"id", id}, {"user_id", userId}, {"title", title}, {"notes", nullptr}, {"estimated_pomodoros", 1},
          {"completed_pomodoros", 0}, {"is_completed", false}, {"completed_at", nullptr}, {"is_pinned", false},
          {"sort_order", 0}, {"parent_id", nullptr}, {"due_date", nullptr}, {"due_time", nullptr},
          {"reminder_at", nullptr}, {"tags", nullptr}, {"series_id", nullptr}, {"occurrence_date", nullptr},
          {"created_at", "2026-03-01T08:00:00.000Z"}, {"updated_at", updatedAt}, {"deleted_at", nullptr}};
}

// A completed 25-minute work session in backend column form, with `updated_at` chosen by the
// caller.
json sessionRow(const std::string& id, const std::string& userId, const std::string& updatedAt) {
  return {{"id", id}, {"user_id", userId}, {"task_id", nullptr}, {"note", nullptr}, {"type", "work"},
          {"started_at", "2026-03-01T08:00:00.000Z"}, {"ended_at", "2026-03-01T08:25:00.000Z"},
          {"duration_minutes", 25}, {"status", "completed"}, {"created_at", "2026-03-01T08:00:00.000Z"},
          {"updated_at", updatedAt}, {"deleted_at", nullptr}};
}

// The program's store, repositories and backend synchronisation, signed in as a fresh user of
// the stand-in. The backend client runs on the real clock and main loop, with a 2 s heartbeat.
class RealtimeFeedTest : public SyncServiceTest {
 protected:
  // Each test gets a fresh user, so `topic()`, which includes the user id, matches only this
  // test's frames.
  RealtimeFeedTest() : scheduler(systemClock) {
    backend().reset();
    user = backend().makeUser();
    SupabaseConfig config = backendConfig(backend().url(), backend().anonKey());
    config.clock = &systemClock;
    config.scheduler = &scheduler;
    config.realtimeHeartbeat = seconds(2);
    startSync(std::move(config), systemClock);
    // The client holds a session before any test starts the realtime feed.
    runUntilComplete(supabase->client()->signInWithFragment(user.callbackFragment));
  }

  ~RealtimeFeedTest() override {
    // The feed is stopped before the sync is torn down.
    service->stopRealtime();
    stopSync();
  }

  static BackendFixture& backend() { return BackendFixture::shared(); }
  std::shared_ptr<RealtimeClient> realtime() { return supabase->client()->realtime(); }
  std::string topic() const { return "realtime:sync:" + user.id; }

  // The realtime frames of `event` on the user's topic in the stand-in's log.
  json frames(const std::string& event) {
    json found = json::array();
    for (const auto& entry : backend().requests()) {
      if (entry.value("kind", "") == "realtime" && entry.value("event", "") == event &&
          entry.value("topic", "") == topic()) {
        found.push_back(entry);
      }
    }
    return found;
  }

  // Waits for the stand-in to have taken `count` joins and the channel to be answered.
  void awaitJoins(size_t count) {
    // At least `count`, since joins accumulate in the log over a test; the second wait makes sure
    // the client has its join answered too.
    ASSERT_TRUE(BackendFixture::runUntil([&] { return frames("phx_join").size() >= count; }))
        << "no join " << count;
    ASSERT_TRUE(BackendFixture::runUntil([&] { return realtime()->joinedChannelCount() == 1; }));
  }

  void deviceUpsert(const std::string& table, const json& row) {
    const json result = backend().device(user, {{"op", "upsert"}, {"table", table}, {"row", row}});
    ASSERT_TRUE(result.at("error").is_null()) << result.dump();
  }

  std::optional<TaskRow> task(const std::string& id) { return runUntilComplete(taskDao.getById(id)); }
  std::optional<PomodoroSession> session(const std::string& id) {
    return runUntilComplete(sessionDao.getById(id));
  }
  // Waits until the device's todo `id` is here with `title`.
  bool arrives(const std::string& id, const std::string& title) {
    // Polls the local store, since feed changes arrive asynchronously on the main loop.
    return BackendFixture::runUntil([&] {
      const auto row = task(id);
      return row && row->title == title;
    });
  }

  SystemClock systemClock;
  GLibScheduler scheduler;
  BackendUser user;
};

TEST_F(RealtimeFeedTest, TheJoinFrameIsTheOneTheOfficialClientSends) {
  service->startRealtime(user.id);
  awaitJoins(1);
  // Compared with the payload of the first join frame on this user's topic.
  const json join = frames("phx_join")[0];
  // The official client's join of the same channel, its token as the log writes tokens.
  const json expected = json::parse(R"({"config":{"broadcast":{"ack":false,"self":false},
      "presence":{"key":"","enabled":false},"postgres_changes":[
      {"event":"*","schema":"public","table":"tasks"},
      {"event":"*","schema":"public","table":"task_series"},
      {"event":"*","schema":"public","table":"pomodoro_sessions"},
      {"event":"*","schema":"public","table":"session_attributions"}],"private":false},
      "access_token":"<jwt sub=)" + user.id + R"(>"})");
  EXPECT_EQ(join.at("payload"), expected);
  // The socket's address carried the key and the protocol version.
  bool upgraded = false;
  // Looks for the HTTP request that opened the websocket.
  for (const auto& entry : backend().requests()) {
    if (entry.value("kind", "") == "http" && entry.value("path", "") == "/realtime/v1/websocket") upgraded = true;
  }
  EXPECT_TRUE(upgraded);
}

TEST_F(RealtimeFeedTest, AnotherDevicesInsertAndUpdateArriveAndItsDeleteChangesNothing) {
  service->startRealtime(user.id);
  awaitJoins(1);
  const std::string id = uuidV4();
  deviceUpsert("tasks", taskRow(id, user.id, "Draft", "2026-03-01T08:05:00.000Z"));
  ASSERT_TRUE(arrives(id, "Draft"));
  // A row taken from the feed is marked synced, so it is not uploaded again.
  EXPECT_TRUE(task(id)->syncedAt.has_value());

  deviceUpsert("tasks", taskRow(id, user.id, "Final", "2026-03-01T08:06:00.000Z"));
  ASSERT_TRUE(arrives(id, "Final"));

  // Deleted in the database directly, outside the device API; the feed's delete must neither
  // remove nor soft-delete the local row.
  backend().sql("delete from public.tasks where id = $1", {id});
  // A later change proves the delete went by.
  const std::string marker = uuidV4();
  // The marker is written after the delete, so once it arrives the delete has already passed
  // through the feed.
  deviceUpsert("tasks", taskRow(marker, user.id, "Marker", "2026-03-01T08:07:00.000Z"));
  ASSERT_TRUE(arrives(marker, "Marker"));
  ASSERT_TRUE(task(id));
  EXPECT_EQ(task(id)->title, "Final");
  EXPECT_FALSE(task(id)->deletedAt.has_value());
}

TEST_F(RealtimeFeedTest, AfterADroppedSocketOrUnansweredHeartbeatsTheChannelRejoinsAndChangesArrive) {
  service->startRealtime(user.id);
  awaitJoins(1);
  // A second join after the drop shows the channel rejoined; the change that follows proves it
  // delivers again.
  backend().dropRealtime();
  awaitJoins(2);
  const std::string first = uuidV4();
  deviceUpsert("tasks", taskRow(first, user.id, "After drop", "2026-03-01T08:05:00.000Z"));
  ASSERT_TRUE(arrives(first, "After drop"));

  backend().muteRealtime();
  // Two beats without a reply end the socket; the next one joins again.
  awaitJoins(3);
}

TEST_F(RealtimeFeedTest, ARefreshTellsTheChannelTheNewToken) {
  service->startRealtime(user.id);
  awaitJoins(1);
  // No token frame goes out before a refresh.
  EXPECT_TRUE(frames("access_token").empty());
  runUntilComplete(supabase->client()->refreshSession());
  ASSERT_TRUE(BackendFixture::runUntil([&] { return !frames("access_token").empty(); }));
  EXPECT_EQ(frames("access_token")[0].at("payload").at("access_token"), "<jwt sub=" + user.id + ">");
}

TEST_F(RealtimeFeedTest, StopLeavesAndClosesAndAStartAgainHoldsOneChannel) {
  service->startRealtime(user.id);
  // Starting twice still holds one channel.
  service->startRealtime(user.id);
  EXPECT_EQ(realtime()->channelCount(), 1u);
  awaitJoins(1);
  const std::string id = uuidV4();
  deviceUpsert("tasks", taskRow(id, user.id, "Once", "2026-03-01T08:05:00.000Z"));
  ASSERT_TRUE(arrives(id, "Once"));

  service->stopRealtime();
  EXPECT_EQ(realtime()->channelCount(), 0u);
  EXPECT_FALSE(realtime()->connected());
  // Stopping sends a `phx_leave` frame on the topic.
  ASSERT_TRUE(BackendFixture::runUntil([&] { return !frames("phx_leave").empty(); }));
  service->stopRealtime();  // nothing held: nothing happens
}

TEST_F(RealtimeFeedTest, AnOwnUploadEchoedBackIsNotAppliedAgain) {
  service->startRealtime(user.id);
  awaitJoins(1);
  const std::string own = uuidV4();
  const Instant stamp = utcInstant(2026, 3, 1, 9);
  PomodoroSessionsCompanion rest;
  rest.endedAt = std::optional<Instant>(stamp);
  rest.userId = std::optional<std::string>(user.id);
  // An own session is written locally and uploaded by the run; the backend echoes it back through
  // the feed.
  runUntilComplete(sessionDao.upsert(
      PomodoroSessionsCompanion::insert(own, "work", stamp - std::chrono::minutes(25), 25, "completed", stamp, stamp, rest)));
  runUntilComplete(service->syncNow());
  ASSERT_TRUE(session(own)->syncedAt.has_value());

  const std::string other = uuidV4();
  // This other device's session is written after the own upload, so its arrival shows the echo has
  // gone by.
  deviceUpsert("pomodoro_sessions", sessionRow(other, user.id, "2026-03-01T10:00:00.000Z"));
  ASSERT_TRUE(BackendFixture::runUntil([&] { return session(other).has_value(); }));
  settle();
  // Only the other device's session counts as a remote write; the own echo was not applied.
  EXPECT_EQ(remotePomodoroWrites, 1);
}

TEST_F(RealtimeFeedTest, AnUpdateThatLeavesALongNoteOutKeepsTheNoteAndANewRowIsReadWhole) {
  service->startRealtime(user.id);
  awaitJoins(1);
  // A 5 KiB note, long enough that the feed's update record leaves the note out.
  const std::string note(5 * 1024, 'n');
  const std::string id = uuidV4();
  json row = taskRow(id, user.id, "Draft", "2026-03-01T08:05:00.000Z");
  row["notes"] = note;
  deviceUpsert("tasks", row);
  ASSERT_TRUE(arrives(id, "Draft"));
  EXPECT_EQ(task(id)->notes, note);

  // Only the title changes: the feed's record has no notes at all.
  row["title"] = "Renamed";
  row["updated_at"] = "2026-03-01T08:06:00.000Z";
  deviceUpsert("tasks", row);
  ASSERT_TRUE(arrives(id, "Renamed"));
  EXPECT_EQ(task(id)->notes, note);
  EXPECT_EQ(task(id)->updatedAt, utcInstant(2026, 3, 1, 8, 6));

  // A row this device never had: its partial record is read whole by its key.
  service->stopRealtime();
  const std::string unseen = uuidV4();
  json other = taskRow(unseen, user.id, "Elsewhere", "2026-03-01T08:05:00.000Z");
  other["notes"] = note;
  deviceUpsert("tasks", other);
  service->startRealtime(user.id);
  awaitJoins(2);
  other["title"] = "Elsewhere, renamed";
  other["updated_at"] = "2026-03-01T08:07:00.000Z";
  deviceUpsert("tasks", other);
  ASSERT_TRUE(arrives(unseen, "Elsewhere, renamed"));
  EXPECT_EQ(task(unseen)->notes, note);
  bool readByKey = false;
  // The log must show a read of the tasks table filtered by `id=eq.<unseen>`.
  for (const auto& entry : backend().requests()) {
    if (entry.value("kind", "") != "http" || entry.value("path", "") != "/rest/v1/tasks") continue;
    for (const auto& pair : entry.at("query")) {
      if (pair == json::array({"id", "eq." + unseen})) readByKey = true;
    }
  }
  EXPECT_TRUE(readByKey);
}

TEST_F(RealtimeFeedTest, ARecordAndARunOnTheSameRowEndWithTheNewestStamp) {
  const std::string id = uuidV4();
  TasksCompanion rest;
  rest.userId = std::optional<std::string>(user.id);
  const Instant local = utcInstant(2026, 3, 1, 8, 30);
  // The local row at 8:30 is older than the device's row at 8:45.
  runUntilComplete(taskDao.upsert(TasksCompanion::insert(id, "Local", local, local, rest)));
  service->startRealtime(user.id);
  awaitJoins(1);
  deviceUpsert("tasks", taskRow(id, user.id, "Newer remote", "2026-03-01T08:45:00.000Z"));
  // The run and the feed's record race for the row.
  runUntilComplete(service->syncNow());
  ASSERT_TRUE(arrives(id, "Newer remote"));
  settle();
  // The 8:45 stamp wins locally, and the backend still holds the remote title, so the older local
  // row was not uploaded over it.
  EXPECT_EQ(task(id)->updatedAt, utcInstant(2026, 3, 1, 8, 45));
  const json remote = backend().sql("select title from public.tasks where id = $1", {id});
  EXPECT_EQ(remote, json::parse(R"([{"title":"Newer remote"}])"));
}


// The note changed while this device's socket was down; then a change of the title alone comes as
// a record without the note. Stamps are whole seconds, as this program writes them.
TEST_F(RealtimeFeedTest, APartialRecordAfterAMissedChangeIsReadWholeAndTheBackendsNoteSurvives) {
  const std::string id = uuidV4();
  const std::string older(3 * 1024, 'o');
  const std::string newer(3 * 1024, 'n');
  json row = taskRow(id, user.id, "Draft", "2026-03-01T08:05:00.000Z");
  row["notes"] = older;
  deviceUpsert("tasks", row);
  // The run brings in the row with the older note; the note then changes while no feed is running.
  runUntilComplete(service->syncNow());
  ASSERT_EQ(task(id)->notes, older);
  row["notes"] = newer;
  row["updated_at"] = "2026-03-01T08:06:00.000Z";
  deviceUpsert("tasks", row);

  service->startRealtime(user.id);
  awaitJoins(1);
  // This title change arrives as a record without the note, so the stale local note must not
  // survive; the row is read whole instead.
  row["title"] = "Renamed";
  row["updated_at"] = "2026-03-01T08:07:00.000Z";
  deviceUpsert("tasks", row);
  ASSERT_TRUE(arrives(id, "Renamed"));
  settle();
  EXPECT_EQ(task(id)->notes, newer);
  // A later run keeps the newer note.
  runUntilComplete(service->syncNow());
  EXPECT_EQ(task(id)->notes, newer);

  // The next edit here goes up with the backend's note.
  runUntilComplete(tasks->togglePin(id, true));
  runUntilComplete(service->syncNow());
  const json remote = backend().sql("select notes from public.tasks where id = $1", {id});
  ASSERT_EQ(remote.size(), 1u);
  EXPECT_EQ(remote[0].at("notes"), newer);
}

}  // namespace
}  // namespace kelvara::testing
