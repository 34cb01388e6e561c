#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/base/run_loop.h"
#include "app/base/uuid.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/backend_error.h"
#include "app/data/backend/rest_request.h"
#include "tests/data/sync/backend_test_support.h"
#include "tests/data/sync/sync_run_fixture.h"
#include "tests/support/backend_fixture.h"

namespace kelvara {
namespace {

using nlohmann::json;
using testing::BackendFault;
using testing::BackendFixture;
using testing::BackendUser;
using testing::spinUntil;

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

  // Ours are the uploads without the SDK's client header.
  std::vector<json> uploads;
  for (const auto& entry : logged("POST", "/rest/v1/tasks")) {
    if (!entry.at("headers").contains("x-client-info")) uploads.push_back(entry);
  }
  ASSERT_EQ(uploads.size(), 1u);
  std::set<std::string> keys;
  for (const auto& [key, value] : uploads[0].at("body").items()) keys.insert(key);
  EXPECT_EQ(keys.size(), 20u);
  EXPECT_FALSE(keys.count("synced_at"));
  EXPECT_EQ(uploads[0].at("headers").at("prefer"), "resolution=merge-duplicates,return=representation");

  // The same headers as the SDK's upload, beside its client and profile headers and what each
  // HTTP stack adds of its own; the query has the same pairs.
  json sdkUpload;
  for (const auto& entry : logged("POST", "/rest/v1/tasks")) {
    if (entry.at("headers").contains("x-client-info")) sdkUpload = entry;
  }
  const std::set<std::string> aside = {"x-client-info", "content-profile", "accept-profile", "host",
                                       "connection", "user-agent", "accept-encoding",
                                       "content-length", "accept-language", "sec-fetch-mode"};
  auto names = [&](const json& entry) {
    std::set<std::string> found;
    for (const auto& [name, value] : entry.at("headers").items()) {
      if (!aside.count(name)) found.insert(name);
    }
    return found;
  };
  EXPECT_EQ(names(uploads[0]), names(sdkUpload));
  EXPECT_EQ(uploads[0].at("headers").at("accept"), sdkUpload.at("headers").at("accept"));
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

}  // namespace
}  // namespace kelvara
