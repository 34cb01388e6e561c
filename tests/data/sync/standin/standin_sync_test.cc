#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/base/log.h"
#include "app/base/run_loop.h"
#include "app/base/uuid.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/backend_error.h"
#include "app/data/backend/iso_instant.h"
#include "app/data/backend/rest_request.h"
#include "app/data/local/stored_precision.h"
#include "app/data/sync/sync_pull_cursor.h"
#include "tests/data/sync/backend_test_support.h"
#include "tests/data/sync/standin/standin_request_log.h"
#include "tests/data/sync/sync_run_fixture.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/repos_fixture.h"

namespace kelvara {
namespace {

// An instant as the store keeps it.
Instant atWholeSeconds(Instant t) { return fromStoredSeconds(toStoredSeconds(t)); }

using nlohmann::json;
using testing::BackendFault;
using testing::BackendFixture;
using testing::BackendUser;
using testing::loggedQuery;
using testing::spinUntil;
using testing::utcInstant;

BackendFixture& backend() { return BackendFixture::shared(); }

// The HTTP calls of the stand-in's log to `path`.
std::vector<json> logged(const std::string& method, const std::string& path) {
  std::vector<json> found;
  for (const auto& entry : backend().requests()) {
    if (entry.value("kind", "") == "http" && entry.value("method", "") == method &&
        entry.value("path", "") == path) {
      found.push_back(entry);
    }
  }
  return found;
}

// A todo of `user` as another device uploads it.
json deviceRowFor(const BackendUser& user, const std::string& id) {
  return {{"id", id}, {"user_id", user.id}, {"title", "Device"}, {"completed_pomodoros", 0},
          {"is_completed", false}, {"is_pinned", false}, {"sort_order", 0},
          {"created_at", "2026-02-01T08:00:00.000Z"}, {"updated_at", "2026-02-01T08:05:00.000Z"}};
}

// A real store, the backend client against the stand-in, and the synchronisation service.
class StandinSyncTest : public testing::SyncServiceTest {
 protected:
  StandinSyncTest() {
    backend().reset();
    // The stand-in stamps its tokens with the real time.
    time.setNow(SystemClock().now());
    startSync(backendConfig(backend().url(), backend().anonKey()), time);
  }
  ~StandinSyncTest() override { stopSync(); }

  void signIn(const BackendUser& user) {
    runUntilComplete(supabase->client()->signInWithFragment(user.callbackFragment));
  }
};

TEST_F(StandinSyncTest, AMintedLinkSignsInAndASecondClientRestoresTheSession) {
  const BackendUser user = backend().makeUser();
  std::vector<AuthStateSnapshot> seen;
  auto sub = auth->watch().subscribe({[&](const AuthStateSnapshot& s) { seen.push_back(s); }});
  signIn(user);
  EXPECT_EQ(auth->currentUserId(), user.id);
  EXPECT_EQ(seen.back().userId(), user.id);
  EXPECT_EQ(logged("GET", "/auth/v1/user").size(), 1u);

  SupabaseService again(SupabaseConfig{backend().url(), backend().anonKey(),
                                       _dir.file("auth_session.json"), &time, &time});
  runUntilComplete(again.init());
  ASSERT_TRUE(spinUntil([&] { return again.client()->hasSession(); }));
  EXPECT_EQ(again.client()->currentUser()->id, user.id);
  struct stat info {};
  ASSERT_EQ(stat(_dir.file("auth_session.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(StandinSyncTest, ExpiredAndNearExpiryTokensAreRefreshedOnceAndTheOldOneIsRefusedAfter) {
  const BackendUser expired = backend().makeUser({.expiresInSeconds = -10});
  signIn(expired);
  EXPECT_TRUE(logged("GET", "/auth/v1/user").empty());
  EXPECT_EQ(logged("POST", "/auth/v1/token").size(), 1u);
  EXPECT_EQ(auth->currentUserId(), expired.id);

  backend().reset();
  const BackendUser soon = backend().makeUser({.expiresInSeconds = 60});
  signIn(soon);
  auto client = supabase->client();
  HttpRequest a = TableRead("tasks", "id").limit(1).request();
  HttpRequest b = TableRead("tasks", "id").limit(1).request();
  auto first = testing::start(client->sendJson(std::move(a)));
  auto second = testing::start(client->sendJson(std::move(b)));
  ASSERT_TRUE(spinUntil([&] { return first->finished && second->finished; }));
  EXPECT_FALSE(first->error);
  EXPECT_FALSE(second->error);
  EXPECT_EQ(logged("POST", "/auth/v1/token").size(), 1u);

  // The refresh token of the link was rotated away: a client holding it is refused.
  SupabaseService other(SupabaseConfig{backend().url(), backend().anonKey(), _dir.file("other.json"),
                                       &time, &time});
  runUntilComplete(other.init());
  const std::string stale = "access_token=" + soon.accessToken + "&refresh_token=" +
                            soon.refreshToken + "&expires_in=-1&token_type=bearer";
  EXPECT_THROW(runUntilComplete(other.client()->signInWithFragment(stale)), BackendError);
  EXPECT_FALSE(other.client()->hasSession());
}

TEST_F(StandinSyncTest, DeletingTheAccountSurvivesALogoutTheBackendRefuses) {
  {
    const BackendUser user = backend().makeUser();
    signIn(user);
    BackendFault fault;
    fault.method = "POST";
    fault.pathPattern = "/functions/v1/delete-account";
    fault.status = 500;
    fault.body = R"({"error":"boom"})";
    backend().fault(fault);
    EXPECT_THROW(runUntilComplete(auth->deleteAccount()), BackendError);
    EXPECT_EQ(auth->currentUserId(), user.id);
    EXPECT_TRUE(logged("POST", "/auth/v1/logout").empty());
  }
  for (const bool logoutFails : {false, true}) {
    SCOPED_TRACE(logoutFails);
    backend().reset();
    const BackendUser user = backend().makeUser();
    signIn(user);
    if (logoutFails) {
      BackendFault fault;
      fault.method = "POST";
      fault.pathPattern = "/auth/v1/logout";
      fault.status = 500;
      backend().fault(fault);
    }
    std::vector<AuthStateSnapshot> seen;
    auto sub = auth->watch().subscribe({[&](const AuthStateSnapshot& s) { seen.push_back(s); }});
    EXPECT_NO_THROW(runUntilComplete(auth->deleteAccount()));
    EXPECT_EQ(auth->currentUserId(), std::nullopt);
    EXPECT_EQ(seen.back(), (AuthStateSnapshot{true, std::nullopt}));
    EXPECT_EQ(logged("POST", "/auth/v1/logout").size(), 1u);
    EXPECT_TRUE(backend().sql("select id from auth.users where id::text = $1", {user.id}).empty());
  }
}

TEST_F(StandinSyncTest, UploadsArriveTypedForTheSecondDeviceAndItsRowsArePulled) {
  const BackendUser user = backend().makeUser();
  signIn(user);
  const std::string mine = uuidV4();
  TasksCompanion rest;
  rest.estimatedPomodoros = std::optional<int64_t>(3);
  rest.dueDate = std::optional<std::string>("2026-03-02");
  rest.dueTime = std::optional<int64_t>(600);
  await(taskDao.upsert(TasksCompanion::insert(mine, "Mine", now(), now(), rest)));

  // The other device wrote three todos, older than ours locally.
  std::vector<std::string> theirs;
  for (int i = 0; i < 3; ++i) {
    theirs.push_back(uuidV4());
    json row = {{"id", theirs.back()}, {"user_id", user.id}, {"title", "Device " + std::to_string(i)},
                {"completed_pomodoros", 0}, {"is_completed", false}, {"is_pinned", false},
                {"sort_order", i}, {"created_at", "2026-02-01T08:00:00.000Z"},
                {"updated_at", "2026-02-01T08:05:00.000Z"}};
    ASSERT_EQ(backend().device(user, {{"op", "upsert"}, {"table", "tasks"}, {"row", row}}).at("status"), 201);
  }
  const SyncStatus status = runUntilComplete(service->syncNow());
  EXPECT_EQ(status.message, "Synced 4 todo(s), 0 pomodoro(s)");
  for (const auto& id : theirs) EXPECT_TRUE(await(taskDao.getById(id)));
  EXPECT_TRUE(await(taskDao.getById(mine))->syncedAt);

  const json read = backend().device(
      user, {{"op", "select"}, {"table", "tasks"}, {"eq", {{"id", mine}}}});
  ASSERT_EQ(read.at("data").size(), 1u) << read.dump();
  const json& row = read.at("data")[0];
  EXPECT_EQ(row.at("estimated_pomodoros"), 3);
  EXPECT_EQ(row.at("due_time"), 600);
  EXPECT_EQ(row.at("due_date"), "2026-03-02");
  EXPECT_EQ(row.at("is_completed"), false);
  EXPECT_EQ(row.at("user_id"), user.id);

  // Ours are the writes without the SDK's client header. A row new to the backend: the update
  // that replaces a row not newer found none, the insert that leaves a present row alone stored it.
  auto ours = [&](const std::string& method) {
    std::vector<json> found;
    for (const auto& entry : logged(method, "/rest/v1/tasks")) {
      if (!entry.at("headers").contains("x-client-info")) found.push_back(entry);
    }
    return found;
  };
  const auto updates = ours("PATCH");
  const auto uploads = ours("POST");
  ASSERT_EQ(updates.size(), 1u);
  ASSERT_EQ(uploads.size(), 1u);
  std::set<std::string> keys;
  for (const auto& [key, value] : uploads[0].at("body").items()) keys.insert(key);
  EXPECT_EQ(keys.size(), 20u);
  EXPECT_FALSE(keys.count("synced_at"));
  EXPECT_EQ(updates[0].at("body"), uploads[0].at("body"));
  EXPECT_EQ(updates[0].at("headers").at("prefer"), "return=representation");
  EXPECT_EQ(uploads[0].at("headers").at("prefer"), "resolution=ignore-duplicates,return=representation");

  // The same headers and query names as the SDK's update and insert of the same kind, beside its
  // client and profile headers and what each HTTP stack adds of its own.
  json sdkRow = deviceRowFor(user, uuidV4());
  ASSERT_EQ(backend()
                .device(user, {{"op", "upsert"}, {"table", "tasks"}, {"row", sdkRow}, {"ignoreDuplicates", true},
                               {"list", true}})
                .at("status"),
            201);
  const json unchanged = backend().device(
      user, {{"op", "update"}, {"table", "tasks"}, {"row", sdkRow}, {"eq", {{"id", mine}}},
             {"lt", {{"updated_at", "2026-03-01T08:05:01.000Z"}}}});
  EXPECT_EQ(unchanged.at("data"), json::array()) << unchanged.dump();
  auto sdk = [&](const std::string& method) {  // its last one
    json last;
    for (const auto& entry : logged(method, "/rest/v1/tasks")) {
      if (entry.at("headers").contains("x-client-info")) last = entry;
    }
    return last;
  };
  const std::set<std::string> aside = {"x-client-info", "content-profile", "accept-profile", "host",
                                       "connection", "user-agent", "accept-encoding", "accept",
                                       "content-length", "accept-language", "sec-fetch-mode"};
  auto names = [&](const json& entry) {
    std::set<std::string> found;
    for (const auto& [name, value] : entry.at("headers").items()) {
      if (!aside.count(name)) found.insert(name);
    }
    return found;
  };
  auto queryNames = [](const json& entry) {
    std::set<std::string> found;
    for (const auto& pair : entry.at("query")) found.insert(pair[0].get<std::string>());
    return found;
  };
  // The SDK writes "a, b"; the backend reads both forms alike.
  auto preferTokens = [](const json& entry) {
    std::set<std::string> tokens;
    std::string text = entry.at("headers").at("prefer");
    size_t pos = 0;
    while (pos <= text.size()) {
      const size_t comma = std::min(text.find(',', pos), text.size());
      std::string token = text.substr(pos, comma - pos);
      token.erase(0, token.find_first_not_of(' '));
      tokens.insert(token);
      pos = comma + 1;
    }
    return tokens;
  };
  for (const auto& [method, entry] : {std::pair{"PATCH", updates[0]}, std::pair{"POST", uploads[0]}}) {
    SCOPED_TRACE(method);
    const json theirs = sdk(method);
    ASSERT_FALSE(theirs.is_null());
    EXPECT_EQ(names(entry), names(theirs));
    EXPECT_EQ(queryNames(entry), queryNames(theirs));
    EXPECT_EQ(preferTokens(entry), preferTokens(theirs));
  }
}

TEST_F(StandinSyncTest, ANicknameHeldByAnotherAccountIsATakenConflict) {
  const BackendUser other = backend().makeUser();
  const BackendUser user = backend().makeUser();
  json taken = {{"user_id", other.id}, {"nickname", "Tomato"}, {"anonymous_in_leaderboard", false},
                {"updated_at", "2026-02-01T08:00:00.000Z"}};
  ASSERT_EQ(backend().device(other, {{"op", "upsert"}, {"table", "user_profiles"}, {"row", taken}})
                .at("status"),
            201);
  signIn(user);
  await(profiles->ensure(user.id, "Tomato"));
  const size_t pullsBefore = logged("GET", "/rest/v1/user_profiles").size();
  EXPECT_EQ(runUntilComplete(service->pushProfile()), ProfilePushOutcome::takenConflict);
  EXPECT_EQ(logged("GET", "/rest/v1/user_profiles").size(), pullsBefore + 1);
  const auto local = await(profiles->find(user.id));
  EXPECT_EQ(local->nickname, "Tomato");
  EXPECT_EQ(local->syncedAt, std::nullopt);

  await(profiles->updateNickname(user.id, "Potato"));
  EXPECT_EQ(runUntilComplete(service->pushProfile()), ProfilePushOutcome::ok);
  EXPECT_TRUE(await(profiles->find(user.id))->syncedAt);
}

// The pull against the stand-in's hosted row cap, with the service on a clock of its own so a
// day can pass for the daily re-read without touching the tokens' clock.
class StandinPullTest : public testing::SyncServiceTest {
 protected:
  StandinPullTest() {
    backend().reset();
    time.setNow(SystemClock().now());
    serviceTime.setNow(time.now());
    startSync(backendConfig(backend().url(), backend().anonKey()), serviceTime);
    user = backend().makeUser();
    runUntilComplete(supabase->client()->signInWithFragment(user.callbackFragment));
  }
  ~StandinPullTest() override { stopSync(); }

  SyncStatus sync() { return runUntilComplete(service->syncNow()); }
  int64_t localCount(const std::string& table) { return countRows(table); }
  std::optional<std::string> cursor(const std::string& key) { return await(settings->getString(key)); }
  // A remote row's column as PostgreSQL renders it in JSON.
  json remoteRow(const std::string& table, const std::string& where) {
    const json rows = backend().sql("select row_to_json(t)::text as j from public." + table + " t where " + where);
    return rows.empty() ? json() : json::parse(rows[0].at("j").get<std::string>());
  }
  // The todo the other device uploads, stamped `updatedAt`.
  json deviceTodo(const std::string& id, const std::string& title, Instant updatedAt) {
    return {{"id", id}, {"user_id", user.id}, {"title", title}, {"completed_pomodoros", 0},
            {"is_completed", false}, {"is_pinned", false}, {"sort_order", 0},
            {"created_at", formatUtcInstant(updatedAt)}, {"updated_at", formatUtcInstant(updatedAt)}};
  }

  testing::FakeTime serviceTime{SystemClock().now()};
  BackendUser user;
};

// Rows of one stamp cross the page boundaries: 7 todos share each second (the first 4 one), so
// rows 999-1,005 and 1,999-2,005 have one stamp each.
constexpr char kSeedTodos[] = R"(
  insert into public.tasks (id, user_id, title, notes, sort_order, created_at, updated_at)
  select md5('t' || n)::uuid, $1::uuid, 'Todo ' || n, case when n % 10 = 0 then 'Note ' || n end, n,
         timestamptz '2026-02-01T08:00:00Z',
         timestamptz '2026-02-01T08:00:00Z' + (((n + 2) / 7) || ' seconds')::interval + interval '0.123456 seconds'
  from generate_series(1, $2::int) as n)";
constexpr char kSeedSessions[] = R"(
  insert into public.pomodoro_sessions (id, user_id, task_id, type, started_at, ended_at, duration_minutes,
                                        status, created_at, updated_at)
  select md5('s' || n)::uuid, $1::uuid, md5('t' || (n % 50 + 1))::uuid, 'work',
         timestamptz '2026-01-01T08:00:00Z' + (n || ' minutes')::interval,
         timestamptz '2026-01-01T08:25:00Z' + (n || ' minutes')::interval, 25, 'completed',
         timestamptz '2026-01-01T08:00:00Z', timestamptz '2026-02-01T08:00:00Z' + ((n / 5) || ' seconds')::interval
  from generate_series(1, $2::int) as n)";
constexpr char kSeedAttributions[] = R"(
  insert into public.session_attributions (session_id, task_id, user_id, created_at, updated_at)
  select md5('s' || n)::uuid, md5('t' || (n % 50 + 1))::uuid, $1::uuid, timestamptz '2026-01-01T08:00:00Z',
         timestamptz '2026-02-02T08:00:00Z' + ((n / 5) || ' seconds')::interval
  from generate_series(1, $2::int) as n)";

TEST_F(StandinPullTest, AFreshDeviceReceivesEveryRowOfAnAccountBeyondTheRowCap) {
  backend().sql(kSeedTodos, {user.id, "2500"});
  backend().sql(kSeedSessions, {user.id, "3000"});
  backend().sql(kSeedAttributions, {user.id, "3000"});
  int sessionCommits = 0;
  auto watch = db().onTablesChanged([&](const TableSet& tables) { sessionCommits += tables.count("pomodoro_sessions"); });

  const SyncStatus status = sync();
  settle();
  // The 50 todos the sessions name were counted again and went up; the message counts them too.
  EXPECT_EQ(status.message, "Synced 2550 todo(s), 3000 pomodoro(s)");
  EXPECT_EQ(localCount("tasks"), 2500);
  EXPECT_EQ(localCount("pomodoro_sessions"), 3000);
  EXPECT_EQ(localCount("session_attributions"), 3000);
  // One commit per page of sessions, not one per row, and one remote-write tick per page.
  EXPECT_LE(sessionCommits, 3);
  EXPECT_EQ(remotePomodoroWrites, 3);

  for (const int n : {1, 999, 1000, 1001, 2000, 2500}) {
    SCOPED_TRACE(n);
    const json remote = remoteRow("tasks", "id = md5('t" + std::to_string(n) + "')::uuid");
    const auto local = await(taskDao.getById(remote.at("id")));
    ASSERT_TRUE(local);
    EXPECT_EQ(local->title, remote.at("title"));
    EXPECT_EQ(local->notes, remote.at("notes").is_null() ? std::nullopt
                                                         : std::optional<std::string>(remote.at("notes")));
    EXPECT_EQ(local->sortOrder, n);
    EXPECT_EQ(local->userId, user.id);
  }
  for (const int n : {1, 1000, 1001, 3000}) {
    SCOPED_TRACE(n);
    const json remote = remoteRow("pomodoro_sessions", "id = md5('s" + std::to_string(n) + "')::uuid");
    const auto local = await(sessionDao.getById(remote.at("id")));
    ASSERT_TRUE(local);
    EXPECT_EQ(local->taskId, remote.at("task_id").get<std::string>());
    EXPECT_EQ(local->durationMinutes, 25);
    EXPECT_TRUE(await(attributionDao.getBySessionAndTask(remote.at("id"), remote.at("task_id"))));
  }
  // Each table in pages of at most 1,000 and an empty one to end it, each page after the last row
  // of the one before by stamp and key (never by offset); the cursor at the newest row.
  const auto todoReads = logged("GET", "/rest/v1/tasks");
  ASSERT_EQ(todoReads.size(), 4u);
  std::vector<std::string> trees;
  for (const auto& entry : todoReads) {
    std::string tree;
    for (const auto& pair : entry.at("query")) {
      EXPECT_NE(pair[0], "offset");
      if (pair[0] == "or") tree = pair[1];
    }
    trees.push_back(tree);
  }
  EXPECT_EQ(trees[0], "");
  EXPECT_EQ(trees[1].rfind("(updated_at.gt.\"2026-02-01T08:02:23.123456Z\",and(", 0), 0u) << trees[1];
  EXPECT_EQ(trees[2].rfind("(updated_at.gt.\"2026-02-01T08:04:46.123456Z\",and(", 0), 0u) << trees[2];
  EXPECT_EQ(logged("GET", "/rest/v1/pomodoro_sessions").size(), 4u);
  EXPECT_EQ(logged("GET", "/rest/v1/session_attributions").size(), 4u);
  // Of the pulled rows: the 50 recounted todos went up after the pull with this run's stamp.
  const json newestTodo = remoteRow("tasks", "updated_at < '2026-02-02' order by updated_at desc, id desc limit 1");
  EXPECT_EQ(cursor("_sync_cursor_tasks"),
            "2026-02-01T08:05:57.123456Z [\"" + newestTodo.at("id").get<std::string>() + "\"]");  // 2502 / 7 = 357 s
  const json newestSession = remoteRow("pomodoro_sessions", "true order by updated_at desc, id desc limit 1");
  EXPECT_EQ(cursor("_sync_cursor_sessions"),
            "2026-02-01T08:10:00.000Z [\"" + newestSession.at("id").get<std::string>() + "\"]");
}

TEST_F(StandinPullTest, APullThatFailsMidTableKeepsTheFullPagesAndTheNextRunGoesOn) {
  sync();  // the first, whole read of an empty account
  backend().sql(kSeedTodos, {user.id, "1500"});
  BackendFault fault;
  fault.method = "GET";
  fault.pathPattern = "/rest/v1/tasks";
  fault.nth = 2;
  fault.status = 503;
  backend().fault(fault);
  try {
    sync();  // fails with the page
  } catch (const std::exception&) {
  }
  EXPECT_EQ(localCount("tasks"), 1000);
  // Rows 999-1,005 share the second 08:02:23.123456: the cursor holds the stamp and key of the
  // page's last row.
  const json pageEnd = remoteRow("tasks", "true order by updated_at, id offset 999 limit 1");
  EXPECT_EQ(cursor("_sync_cursor_tasks"), "2026-02-01T08:02:23.123456Z [\"" + pageEnd.at("id").get<std::string>() + "\"]");

  const size_t before = logged("GET", "/rest/v1/tasks").size();
  sync();
  EXPECT_EQ(localCount("tasks"), 1500);
  const json newest = remoteRow("tasks", "true order by updated_at desc, id desc limit 1");
  EXPECT_EQ(cursor("_sync_cursor_tasks"),
            "2026-02-01T08:03:34.123456Z [\"" + newest.at("id").get<std::string>() + "\"]");  // 1502 / 7 = 214 s
  // The run goes on from a week before the cursor.
  EXPECT_NE(logged("GET", "/rest/v1/tasks").at(before).at("query").dump().find("gt.2026-01-25T08:02:23.123456Z"),
            std::string::npos);
}

// Rows stamped further back than the read-back window before the cursor wait for the daily re-read.
TEST_F(StandinPullTest, RowsUploadedLateWithOldStampsArriveWithTheDailyReRead) {
  const std::string first = uuidV4();
  const Instant stamp = utcInstant(2026, 3, 1, 8, 0, 0);
  ASSERT_EQ(backend().device(user, {{"op", "upsert"}, {"table", "tasks"}, {"row", deviceTodo(first, "First", stamp)}})
                .at("status"),
            201);
  sync();
  const std::string cursorAfterFirst = "2026-03-01T08:00:00.000Z [\"" + first + "\"]";
  ASSERT_EQ(cursor("_sync_cursor_tasks"), cursorAfterFirst);

  // Edited offline eight days before this device's cursor, uploaded now.
  const std::string late = uuidV4();
  ASSERT_EQ(backend()
                .device(user, {{"op", "upsert"},
                               {"table", "tasks"},
                               {"row", deviceTodo(late, "Late", stamp - std::chrono::hours(24 * 8))}})
                .at("status"),
            201);
  serviceTime.advance(std::chrono::hours(23));
  sync();
  EXPECT_FALSE(await(taskDao.getById(late)));

  serviceTime.advance(std::chrono::hours(1));
  const SyncStatus reread = sync();
  ASSERT_TRUE(await(taskDao.getById(late)));
  EXPECT_EQ(await(taskDao.getById(late))->title, "Late");
  // The re-read counts what it brought, not the rows this device already had.
  EXPECT_EQ(reread.message, "Synced 1 todo(s), 0 pomodoro(s)");
  EXPECT_EQ(cursor("_sync_cursor_tasks"), cursorAfterFirst);

  // The next run reads from the cursor again, a week back.
  const size_t before = logged("GET", "/rest/v1/tasks").size();
  sync();
  const auto next = logged("GET", "/rest/v1/tasks").at(before);
  EXPECT_NE(next.at("query").dump().find("gt.2026-02-22T08:00:00.000Z"), std::string::npos) << next.dump();
}

TEST_F(StandinPullTest, ARefusedUploadStaysPendingAndTheRowsBehindItGoUp) {
  auto todo = [&](const std::string& title, std::optional<std::string> dueDate) {
    TasksCompanion rest;
    rest.userId = std::optional<std::string>(user.id);
    rest.dueDate = dueDate;
    const std::string id = uuidV4();
    await(taskDao.upsert(TasksCompanion::insert(id, title, now(), now(), rest)));
    return id;
  };
  const std::string before = todo("Before", std::nullopt);
  const std::string refused = todo("Refused", std::string("2026-02-30"));  // the backend has no such day
  const std::string after = todo("After", std::string("2026-03-02"));
  const std::string session = uuidV4();
  await(sessionDao.upsert(PomodoroSessionsCompanion::insert(session, "work", now(), 25, "completed", now(), now())));

  ::testing::internal::CaptureStderr();
  const SyncStatus status = sync();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status.message, "Synced 2 todo(s), 1 pomodoro(s); 1 row(s) refused by the backend, kept pending");
  EXPECT_NE(log.find("tasks row " + refused + " refused"), std::string::npos) << log;
  EXPECT_EQ(await(taskDao.getById(refused))->syncedAt, std::nullopt);
  EXPECT_TRUE(await(taskDao.getById(before))->syncedAt);
  EXPECT_TRUE(await(taskDao.getById(after))->syncedAt);
  EXPECT_TRUE(await(sessionDao.getById(session))->syncedAt);
  EXPECT_FALSE(remoteRow("tasks", "id = '" + after + "'").is_null());
  EXPECT_TRUE(remoteRow("tasks", "id = '" + refused + "'").is_null());
}

TEST_F(StandinPullTest, AMalformedPulledRowIsSkippedAndTheCursorMovesPastIt) {
  // An array with a null in it is a valid column value the row format does not take.
  backend().sql(R"(insert into public.task_series (id, user_id, title, repeat_type, repeat_days, created_at, updated_at)
                   values ('00000000-0000-4000-8000-000000000001', $1::uuid, 'Good', 'weekly', '{1,3}',
                           '2026-02-01T08:00:00Z', '2026-02-01T08:00:00Z'),
                          ('00000000-0000-4000-8000-000000000002', $1::uuid, 'Malformed', 'weekly', '{1,NULL}',
                           '2026-02-01T08:00:00Z', '2026-02-01T09:00:00Z'),
                          ('00000000-0000-4000-8000-000000000003', $1::uuid, 'Older here', 'weekly', '{2,NULL}',
                           '2026-02-01T08:00:00Z', '2026-02-01T08:30:00Z'))",
                {user.id});
  // This device holds a newer edit of the third: the rule ignores it without converting it.
  TaskSeriesCompanion newer = TaskSeriesCompanion::insert("00000000-0000-4000-8000-000000000003", "Newer here", "daily",
                                                          utcInstant(2026, 2, 1, 8), utcInstant(2026, 2, 1, 10));
  await(seriesDao.upsert(newer));
  backend().sql(kSeedTodos, {user.id, "3"});

  ::testing::internal::CaptureStderr();
  const SyncStatus status = sync();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status.message, "Synced 3 todo(s), 0 pomodoro(s)");
  EXPECT_EQ(await(seriesDao.getById("00000000-0000-4000-8000-000000000001"))->repeatDays, "[1,3]");
  EXPECT_FALSE(await(seriesDao.getById("00000000-0000-4000-8000-000000000002")));
  EXPECT_EQ(await(seriesDao.getById("00000000-0000-4000-8000-000000000003"))->title, "Newer here");
  EXPECT_NE(log.find("task_series row 00000000-0000-4000-8000-000000000002 skipped"), std::string::npos) << log;
  EXPECT_EQ(log.find("00000000-0000-4000-8000-000000000003"), std::string::npos) << log;
  EXPECT_EQ(cursor("_sync_cursor_task_series"), "2026-02-01T09:00:00.000Z [\"00000000-0000-4000-8000-000000000002\"]");
  EXPECT_EQ(localCount("tasks"), 3);
}


// Device A syncs twice, its cursor moving past the time device B edited five todos offline; B then
// uploads them with their edit stamps, older than A's cursor.
TEST_F(StandinPullTest, AnotherDevicesOfflineEditsOlderThanTheCursorArriveOnTheNextRunAndALaterEditKeepsThem) {
  const Instant shared = utcInstant(2026, 3, 1, 8, 0, 0);
  std::vector<std::string> ids;
  for (int i = 0; i < 5; ++i) {
    ids.push_back(uuidV4());
    ASSERT_EQ(backend()
                  .device(user, {{"op", "upsert"}, {"table", "tasks"}, {"row", deviceTodo(ids.back(), "Todo " + std::to_string(i), shared)}})
                  .at("status"),
              201);
  }
  sync();
  ASSERT_EQ(localCount("tasks"), 5);
  const std::string meanwhile = uuidV4();
  ASSERT_EQ(backend()
                .device(user, {{"op", "upsert"},
                               {"table", "tasks"},
                               {"row", deviceTodo(meanwhile, "Meanwhile", shared + std::chrono::hours(2))}})
                .at("status"),
            201);
  sync();
  ASSERT_TRUE(await(taskDao.getById(meanwhile)));

  for (int i = 0; i < 5; ++i) {
    json edit = deviceTodo(ids[i], "Edited offline " + std::to_string(i), shared + std::chrono::hours(1));
    edit["created_at"] = formatUtcInstant(shared);
    ASSERT_EQ(backend().device(user, {{"op", "upsert"}, {"table", "tasks"}, {"row", edit}}).at("status"), 201);
  }
  EXPECT_EQ(sync().message, "Synced 5 todo(s), 0 pomodoro(s)");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(await(taskDao.getById(ids[i]))->title, "Edited offline " + std::to_string(i));

  // A pins one of them: its upload carries B's edit.
  await(tasks->togglePin(ids[0], true));
  sync();
  const json remote = remoteRow("tasks", "id = '" + ids[0] + "'");
  EXPECT_EQ(remote.at("title"), "Edited offline 0");
  EXPECT_EQ(remote.at("is_pinned"), true);
  const json seen = backend().device(user, {{"op", "select"}, {"table", "tasks"}, {"eq", {{"id", ids[1]}}}});
  EXPECT_EQ(seen.at("data").at(0).at("title"), "Edited offline 1");
}

// Local stamps are whole seconds and many rows share one (a sign-in adoption, a reorder): rows of
// that stamp edited between two page reads neither move nor hide the rows after them.
TEST_F(StandinPullTest, RowsOfOneStampEditedBetweenTwoPageReadsAllArriveInOneRun) {
  backend().sql(R"(insert into public.tasks (id, user_id, title, sort_order, created_at, updated_at)
                   select md5('t' || n)::uuid, $1::uuid, 'Todo ' || n, n, '2026-02-01T08:00:00Z', '2026-02-01T08:00:00Z'
                   from generate_series(1, 1200) as n)",
                {user.id});
  // The second page's read waits while three rows the first page held are edited elsewhere.
  BackendFault fault;
  fault.method = "GET";
  fault.pathPattern = "/rest/v1/tasks";
  fault.nth = 2;
  fault.delayMs = 1500;
  backend().fault(fault);
  auto run = testing::start(service->syncNow());
  ASSERT_TRUE(spinUntil([&] { return logged("GET", "/rest/v1/tasks").size() == 2; }));
  backend().sql(R"(update public.tasks set title = title || ' edited', updated_at = '2026-02-01T09:00:00Z'
                   where id in (select id from public.tasks order by updated_at, id limit 3))");
  ASSERT_TRUE(spinUntil([&] { return run->finished; }, 60));
  ASSERT_FALSE(run->error);
  settle();

  const json remote = backend().sql("select id::text as id, title from public.tasks");
  ASSERT_EQ(remote.size(), 1200u);
  EXPECT_EQ(localCount("tasks"), 1200);
  int stale = 0;
  int edited = 0;
  for (const auto& row : remote) {
    const auto local = await(taskDao.getById(row.at("id")));
    if (!local || local->title != row.at("title")) ++stale;
    if (local && local->title.find(" edited") != std::string::npos) ++edited;
  }
  EXPECT_EQ(stale, 0);
  EXPECT_EQ(edited, 3);
}

// Another client's stamps carry fractions of a second; the store keeps whole seconds.
TEST_F(StandinPullTest, TheDailyReReadStoresAndCountsNothingAgainForRowsWithFractionalStamps) {
  backend().sql(kSeedTodos, {user.id, "30"});
  backend().sql(R"(insert into public.pomodoro_sessions (id, user_id, task_id, type, started_at, ended_at,
                                                         duration_minutes, status, created_at, updated_at)
                   select md5('s' || n)::uuid, $1::uuid, md5('t' || n)::uuid, 'work', '2026-01-01T08:00:00Z',
                          '2026-01-01T08:25:00Z', 25, 'completed', '2026-01-01T08:00:00Z',
                          timestamptz '2026-02-01T08:00:00.654321Z' + (n || ' seconds')::interval
                   from generate_series(1, 20) as n)",
                {user.id});
  EXPECT_EQ(sync().message, "Synced 50 todo(s), 20 pomodoro(s)");  // the 20 recounted todos went up
  sync();  // the recounts come back
  settle();
  EXPECT_EQ(remotePomodoroWrites, 1);  // one page of sessions

  int commits = 0;
  auto watch = db().onTablesChanged([&](const TableSet& tables) {
    commits += tables.count("tasks") + tables.count("pomodoro_sessions") + tables.count("session_attributions");
  });
  testing::WriteCounter todoWrites(tasks->writes());
  serviceTime.advance(std::chrono::hours(24));
  EXPECT_EQ(sync().message, "Up to date");
  settle();
  EXPECT_EQ(commits, 0);
  EXPECT_EQ(todoWrites.count(), 0);
  EXPECT_EQ(remotePomodoroWrites, 1);
}


TEST_F(StandinPullTest, TwoDevicesOnOneAccountAgreeRowByRowAfterOneWasOfflineAndItsUploadWasOvertaken) {
  // Five todos both devices have, uploaded from here.
  const Instant start = atWholeSeconds(time.now()) - std::chrono::minutes(10);
  std::vector<std::string> ids;
  auto storeHere = [&](const std::string& id, const std::string& title, Instant at) {
    TasksCompanion rest;
    rest.userId = std::optional<std::string>(user.id);
    rest.syncedAt = std::optional<Instant>();  // edited here: to be uploaded
    await(taskDao.upsert(TasksCompanion::insert(id, title, start, at, rest)));
  };
  for (int i = 0; i < 5; ++i) {
    ids.push_back(uuidV4());
    storeHere(ids.back(), "Start " + std::to_string(i), start);
  }
  sync();
  auto deviceEdit = [&](const std::string& id, const std::string& title, Instant at) {
    json row = deviceTodo(id, title, at);
    row["created_at"] = formatUtcInstant(start);
    ASSERT_EQ(backend().device(user, {{"op", "upsert"}, {"table", "tasks"}, {"row", row}}).at("status"), 201);
  };

  // Offline here: todos 0, 1, 2 and 4 edited. Meanwhile the other device edited 1 later, 3, and
  // 2 with an older stamp (it was offline as well, and uploaded late).
  const Instant offlineEdit = start + std::chrono::minutes(5);
  for (const int i : {0, 1, 2, 4}) storeHere(ids[i], "Offline edit", offlineEdit);
  deviceEdit(ids[1], "Newer there", offlineEdit + std::chrono::seconds(20));
  deviceEdit(ids[3], "Only there", offlineEdit + std::chrono::seconds(20));
  deviceEdit(ids[2], "Older there", start + std::chrono::seconds(30));

  // Back online over a slow link: the first upload is held while the other device saves a
  // newer edit of that very todo.
  BackendFault slow;
  slow.method = "PATCH";
  slow.pathPattern = "/rest/v1/tasks";
  slow.delayMs = 5000;  // time enough for the other device's own start-up
  backend().fault(slow);
  const size_t updatesBefore = logged("PATCH", "/rest/v1/tasks").size();
  auto run = testing::start(service->syncNow());
  ASSERT_TRUE(spinUntil([&] { return logged("PATCH", "/rest/v1/tasks").size() > updatesBefore; }));
  const std::string overtaken = loggedQuery(logged("PATCH", "/rest/v1/tasks")[updatesBefore], "id").substr(3);
  deviceEdit(overtaken, "Overtaking edit", offlineEdit + std::chrono::milliseconds(7500));
  ASSERT_TRUE(spinUntil([&] { return run->finished; }));
  ASSERT_FALSE(run->error) << describeException(run->error);

  std::map<std::string, std::string> expected = {{ids[0], "Offline edit"}, {ids[1], "Newer there"},
                                                 {ids[2], "Offline edit"}, {ids[3], "Only there"},
                                                 {ids[4], "Offline edit"}};
  expected[overtaken] = "Overtaking edit";
  auto agreeRowByRow = [&] {
    for (const auto& id : ids) {
      SCOPED_TRACE(expected[id]);
      const json backendRow = remoteRow("tasks", "id = '" + id + "'");
      const json other = backend().device(user, {{"op", "select"}, {"table", "tasks"}, {"eq", {{"id", id}}}});
      const auto here = await(taskDao.getById(id));
      ASSERT_TRUE(here);
      EXPECT_EQ(backendRow.at("title"), expected[id]);
      EXPECT_EQ(other.at("data").at(0).at("title"), expected[id]);
      EXPECT_EQ(here->title, expected[id]);
      EXPECT_EQ(here->updatedAt, atWholeSeconds(*parseInstantLenient(backendRow.at("updated_at").get<std::string>())));
      EXPECT_TRUE(here->syncedAt);
    }
  };
  agreeRowByRow();
  // And they stay so, also after the daily re-read.
  sync();
  serviceTime.advance(std::chrono::hours(24));
  sync();
  agreeRowByRow();
  EXPECT_TRUE(await(taskDao.getPendingSync()).empty());
}

TEST_F(StandinPullTest, TriggersDuringARunUploadEachPendingRowOnce) {
  std::vector<std::string> ids;
  for (int i = 0; i < 200; ++i) {
    ids.push_back(uuidV4());
    TasksCompanion rest;
    rest.userId = std::optional<std::string>(user.id);
    await(taskDao.upsert(TasksCompanion::insert(ids.back(), "Todo " + std::to_string(i), now(), now(), rest)));
  }
  // Twenty sessions from another device name todos of these: their recounts write todos during
  // the pull.
  for (int i = 0; i < 20; ++i) {
    backend().sql(R"(insert into public.pomodoro_sessions (id, user_id, task_id, type, started_at, ended_at,
                                                           duration_minutes, status, created_at, updated_at)
                     values (gen_random_uuid(), $1::uuid, $2::uuid, 'work', now() - interval '1 hour',
                             now() - interval '35 minutes', 25, 'completed', now() - interval '1 hour',
                             now() - interval '35 minutes'))",
                  {user.id, ids[i * 10]});
  }
  auto first = testing::start(service->syncNow());
  // The debounced write trigger, the window's focus and the recounts' writes, during the run.
  std::vector<std::shared_ptr<testing::Started<SyncStatus>>> more;
  for (int i = 0; i < 3; ++i) more.push_back(testing::start(service->syncNow()));
  ASSERT_TRUE(spinUntil([&] {
    return first->finished && std::all_of(more.begin(), more.end(), [](const auto& t) { return t->finished; });
  }, 120));
  ASSERT_FALSE(first->error) << describeException(first->error);

  std::map<std::string, int> updates, inserts;
  for (const auto& entry : logged("PATCH", "/rest/v1/tasks")) ++updates[loggedQuery(entry, "id").substr(3)];
  for (const auto& entry : logged("POST", "/rest/v1/tasks")) ++inserts[entry.at("body").at("id")];
  for (const auto& id : ids) {
    ASSERT_EQ(updates[id], 1) << id;
    ASSERT_EQ(inserts[id], 1) << id;
  }
  // The run and exactly one after it.
  EXPECT_EQ(logged("GET", "/rest/v1/task_series").size(), 2u);
  EXPECT_EQ(remoteRow("tasks", "id = '" + ids[0] + "'").at("completed_pomodoros"), 1);
  const json newest = backend().sql(
      "select to_char(max(updated_at) at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.US\"Z\"') as t "
      "from public.pomodoro_sessions");
  ASSERT_TRUE(cursor("_sync_cursor_sessions"));
  const auto stored = parsePullCursor(*cursor("_sync_cursor_sessions"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->stamp, parseInstantLenient(newest[0].at("t").get<std::string>()));
}

TEST_F(StandinPullTest, ABackendWideRefusalStopsTheUploadsWithOneMessageAndEveryRowStaysPending) {
  for (int i = 0; i < 20; ++i) {
    TasksCompanion rest;
    rest.userId = std::optional<std::string>(user.id);
    await(taskDao.upsert(TasksCompanion::insert(uuidV4(), "Todo " + std::to_string(i), now(), now(), rest)));
  }
  for (int i = 0; i < 2; ++i) {
    await(sessionDao.upsert(
        PomodoroSessionsCompanion::insert(uuidV4(), "work", now(), 25, "completed", now(), now())));
  }
  // A policy change on the backend: every write refused alike.
  for (const char* method : {"PATCH", "POST"}) {
    BackendFault refusal;
    refusal.method = method;
    refusal.pathPattern = "/rest/v1/(tasks|task_series|pomodoro_sessions|session_attributions)";
    refusal.times = 0;
    refusal.status = 403;
    refusal.body = R"({"code":"42501","message":"permission denied for schema public","details":null,"hint":null})";
    backend().fault(refusal);
  }
  auto writes = [&] {
    size_t n = 0;
    for (const auto& entry : backend().requests()) {
      const std::string method = entry.value("method", "");
      n += entry.value("kind", "") == "http" && (method == "PATCH" || method == "POST") &&
           entry.value("path", "").rfind("/rest/v1/", 0) == 0;
    }
    return n;
  };
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ::testing::internal::CaptureStderr();
    const SyncStatus status = sync();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status.message,
              "Synced 0 todo(s), 0 pomodoro(s); uploads stopped after 3 row(s) refused alike by the backend, 19 "
              "row(s) held back, all kept pending");
    EXPECT_EQ(writes(), 3u * run);
    EXPECT_EQ(log.find("refused, kept pending"), std::string::npos) << log;
    const size_t message = log.find("uploads stopped: the backend refused 3 rows in a row alike");
    ASSERT_NE(message, std::string::npos) << log;
    EXPECT_EQ(log.find("uploads stopped", message + 1), std::string::npos) << log;
    EXPECT_EQ(await(taskDao.getPendingSync()).size(), 20u);
    EXPECT_EQ(await(sessionDao.getPendingSync()).size(), 2u);
  }
  EXPECT_EQ(localCount("tasks"), 20);
}

}  // namespace
}  // namespace kelvara
