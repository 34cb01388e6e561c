#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/base/run_loop.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/http_request.h"
#include "app/data/backend/iso_instant.h"
#include "tests/data/sync/backend_test_support.h"
#include "tests/data/sync/sync_run_fixture.h"

namespace kelvara {
namespace {

using nlohmann::json;
using testing::backendStamp;
using testing::spinUntil;
using testing::SyncRunTest;
using testing::utcInstant;

class ProfileSyncTest : public SyncRunTest {
 protected:
  // Each test starts signed in, since pushes are skipped without a session.
  ProfileSyncTest() { signIn(); }

  // Stamps derive from `updatedAt`: the nickname changed 1 h and the row was created 2 h before
  // it; anonymity is null, which a pull stores as false.
  json remoteProfile(Instant updatedAt, json nickname = "Remote") {
    return json{{"user_id", "u-1"},
                {"nickname", nickname},
                {"country", "DE"},
                {"anonymous_in_leaderboard", nullptr},
                {"nickname_updated_at", backendStamp(updatedAt - std::chrono::hours(1))},
                {"created_at", backendStamp(updatedAt - std::chrono::hours(2))},
                {"updated_at", backendStamp(updatedAt)}};
  }
  // A local profile edited at now(), not yet uploaded.
  Profile localProfile(const std::string& nickname = "Local") {
    // `ensure` makes the row stamped at now() with no `syncedAt`, so it counts as pending upload.
    await(profiles->ensure("u-1", nickname));
    return *await(profiles->find("u-1"));
  }
  std::optional<Profile> profile() { return await(profiles->find("u-1")); }
  // Counts the requests the loopback server recorded for the profile table by method.
  size_t pulls() { return sent("GET", "/rest/v1/user_profiles").size(); }
  size_t pushes() { return sent("POST", "/rest/v1/user_profiles").size(); }
};

TEST_F(ProfileSyncTest, PullStoresANewerRemoteProfileAndKeepsAnEqualOrNewerLocalOne) {
  // Nothing remote: nothing changes, no local row is made.
  await(service->pullProfile());
  EXPECT_EQ(profile(), std::nullopt);
  // The pull asks for at most one row of this user.
  EXPECT_EQ(sent("GET", "/rest/v1/user_profiles").at(0).query, "select=*&user_id=eq.u-1&limit=1");

  // No local profile: one is made, born when the remote one last changed; anonymity null is false.
  const Instant r = now() - std::chrono::hours(3);
  remote.put("user_profiles", remoteProfile(r));
  await(service->pullProfile());
  ASSERT_TRUE(profile());
  EXPECT_EQ(profile()->nickname, "Remote");
  EXPECT_EQ(profile()->country, "DE");
  EXPECT_FALSE(profile()->anonymousInLeaderboard);
  // A new local profile is born at the remote `updated_at` (r), not at the remote `created_at` (r
  // - 2 h).
  EXPECT_EQ(profile()->createdAt, r);
  EXPECT_EQ(profile()->updatedAt, r);
  EXPECT_EQ(profile()->nicknameUpdatedAt, r - std::chrono::hours(1));
  EXPECT_EQ(profile()->syncedAt, now());

  // An equal stamp keeps the local row; a newer one replaces it, keeping its birth.
  await(profiles->updateCountry("u-1", std::string("FR")));
  const Instant local = profile()->updatedAt;
  // An equal stamp is not newer, so `FR` stays although the remote row says `DE`.
  remote.put("user_profiles", remoteProfile(local, "Equal"));
  await(service->pullProfile());
  EXPECT_EQ(profile()->country, "FR");
  remote.put("user_profiles", remoteProfile(local + std::chrono::seconds(1), "Newer"));
  await(service->pullProfile());
  EXPECT_EQ(profile()->nickname, "Newer");
  // The newer row replaces nickname and stamps, but `createdAt` stays r rather than taking the
  // remote `created_at` (local + 1 s - 2 h).
  EXPECT_EQ(profile()->createdAt, r);
}

TEST_F(ProfileSyncTest, ABadRemoteProfileRaisesAndTouchesNothing) {
  const Profile before = localProfile();
  // One hour ahead, so each row would be taken if it were valid; only the spoiled field can reject
  // it.
  const Instant newer = now() + std::chrono::hours(1);
  struct Case {
    const char* name;
    std::function<void(json&)> spoil;
  };
  const Case cases[] = {
      {"nickname a number", [](json& row) { row["nickname"] = 7; }},
      {"anonymity a text", [](json& row) { row["anonymous_in_leaderboard"] = "yes"; }},
      {"nickname null fails the store's check", [](json& row) { row["nickname"] = nullptr; }},
      {"nickname too long", [](json& row) { row["nickname"] = std::string(21, 'n'); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json row = remoteProfile(newer);
    c.spoil(row);
    // Assigning the rows replaces the whole table, so each case sees just its own spoiled row.
    remote.rows("user_profiles") = {row};
    EXPECT_ANY_THROW(await(service->pullProfile()));
    // Equal to the snapshot: a rejected pull leaves nothing half-written.
    EXPECT_EQ(profile(), before);
  }
  // An unparseable stamp stops quietly.
  json row = remoteProfile(newer);
  // A stamp that does not parse makes the pull stop without an exception and without a write.
  row["updated_at"] = "soon";
  remote.rows("user_profiles") = {row};
  EXPECT_NO_THROW(await(service->pullProfile()));
  EXPECT_EQ(profile(), before);
}

TEST_F(ProfileSyncTest, PushUploadsAChangedProfileOnceWithTheTablesKeys) {
  // Signed out or with no local row, the push sends nothing and reports `skipped`.
  signOut();
  EXPECT_EQ(await(service->pushProfile()), ProfilePushOutcome::skipped);
  signIn();
  EXPECT_EQ(await(service->pushProfile()), ProfilePushOutcome::skipped);  // no local profile
  EXPECT_EQ(pushes(), 0u);

  localProfile("Tomato");
  EXPECT_EQ(await(service->pushProfile()), ProfilePushOutcome::ok);
  ASSERT_EQ(pushes(), 1u);
  // No profile there yet: the update that replaces one not newer finds none, the insert stores it.
  const auto update = sent("PATCH", "/rest/v1/user_profiles").at(0);
  // Replaces only a row stamped before local + 1 s, so any remote stamp within the local row's
  // whole second counts as not newer; the stamp is percent-encoded in the query.
  EXPECT_EQ(update.query, "user_id=eq.u-1&updated_at=lt." + percentEncode(formatUtcInstant(now() + std::chrono::seconds(1))) +
                              "&select=*");
  // The returned representation shows whether the PATCH matched a row.
  EXPECT_EQ(update.headers.at("prefer"), "return=representation");
  const auto push = sent("POST", "/rest/v1/user_profiles")[0];
  EXPECT_EQ(push.query, "select=*");
  // The insert leaves an existing row alone and returns what it stored.
  EXPECT_EQ(push.headers.at("prefer"), "resolution=ignore-duplicates,return=representation");
  EXPECT_EQ(push.body, update.body);
  // `ordered_json` keeps the sent key order: six keys, with no `created_at`.
  const auto body = nlohmann::ordered_json::parse(push.body);
  std::vector<std::string> keys;
  for (const auto& [key, value] : body.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"user_id", "nickname", "country",
                                            "anonymous_in_leaderboard", "nickname_updated_at",
                                            "updated_at"}));
  EXPECT_EQ(body["nickname"], "Tomato");
  EXPECT_EQ(profile()->syncedAt, now());

  // With `syncedAt` set and no edit since, the push is `clean` and sends nothing.
  EXPECT_EQ(await(service->pushProfile()), ProfilePushOutcome::clean);
  EXPECT_EQ(pushes(), 1u);
}

TEST_F(ProfileSyncTest, APushReplacesAnOlderRemoteProfileAndTakesANewerOne) {
  const Profile local = localProfile("Local");
  remote.put("user_profiles", remoteProfile(local.updatedAt - std::chrono::seconds(1), "Older"));
  // The remote row is one second older, so the PATCH replaces it in place and no POST follows.
  EXPECT_EQ(await(service->pushProfile()), ProfilePushOutcome::ok);
  EXPECT_EQ(remote.find("user_profiles", "u-1").value()["nickname"], "Local");
  EXPECT_TRUE(profile()->syncedAt);

  // Edited here, while another device saved a newer one: the backend keeps it, this device takes it.
  time.advance(std::chrono::seconds(5));
  await(profiles->updateCountry("u-1", std::string("JP")));
  remote.put("user_profiles", remoteProfile(now() + std::chrono::seconds(3), "Newer"));
  // Still `ok`: the device adopts the backend's row, including its country `DE`.
  EXPECT_EQ(await(service->pushProfile()), ProfilePushOutcome::ok);
  EXPECT_EQ(remote.find("user_profiles", "u-1").value()["nickname"], "Newer");
  EXPECT_EQ(remote.find("user_profiles", "u-1").value()["country"], "DE");
  EXPECT_EQ(profile()->nickname, "Newer");
  EXPECT_EQ(profile()->country, "DE");
  EXPECT_TRUE(profile()->syncedAt);
  // The first replaced the older profile in place; the second found it newer after its insert.
  EXPECT_EQ(sent("PATCH", "/rest/v1/user_profiles").size(), 2u);
  EXPECT_EQ(sent("POST", "/rest/v1/user_profiles").size(), 1u);
}

TEST_F(ProfileSyncTest, ATakenNicknamePullsOnceAndKeepsTheTypedOne) {
  remote.put("user_profiles", remoteProfile(now() - std::chrono::hours(5), "Old"));
  localProfile("Taken");
  remote.takenNicknames.insert("Taken");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(await(service->pushProfile()), ProfilePushOutcome::takenConflict);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("pushProfile: nickname taken (23505): Taken"), std::string::npos) << log;
  // One pull follows the conflict; the remote row is 5 h old, so the local name stays and stays
  // pending with no `syncedAt`.
  EXPECT_EQ(pulls(), 1u);
  EXPECT_EQ(profile()->nickname, "Taken");  // the local profile is the newer one
  EXPECT_EQ(profile()->syncedAt, std::nullopt);
}

TEST_F(ProfileSyncTest, FailedPushesReportErrorWithoutRaising) {
  localProfile();
  // Only the first upload to the table fails, with status 500 and the body whose code and message
  // the log repeats.
  remote.failUpload("user_profiles", 1, 500, R"({"code":"XX000","message":"boom"})");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(await(service->pushProfile()), ProfilePushOutcome::error);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("pushProfile failed: code=XX000 message=boom\n"), std::string::npos) << log;
  EXPECT_EQ(profile()->syncedAt, std::nullopt);

  // A backend that is not there: the session restored by a client that cannot reach it.
  SupabaseService unreachable(SupabaseConfig{"http://127.0.0.1:1", "anon-key",
                                             _dir.file("auth_session.json"), &time, &time});
  await(unreachable.init());
  // Waits for the restored session, since without one the push would be `skipped` instead of
  // `error`.
  ASSERT_TRUE(spinUntil([&] { return unreachable.client()->hasSession(); }));
  // Aliasing shared pointers with an empty owner hand over the fixture's database and clock
  // without owning them, so the fixture must outlive `offline`.
  SupabaseSyncParts parts{unreachable.client(), std::shared_ptr<AppDatabase>(std::shared_ptr<void>(), &db()),
                          tasks, sessions, attributions, settings, profiles,
                          std::shared_ptr<const Clock>(std::shared_ptr<void>(), &time), {}};
  auto offline = SupabaseSyncService::create(std::move(parts));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(await(offline->pushProfile()), ProfilePushOutcome::error);
  log = ::testing::internal::GetCapturedStderr();
  // A transport failure logs with the prefix `pushProfile error: `, unlike the `pushProfile
  // failed:` line for an error answered by the backend.
  EXPECT_EQ(log.rfind("pushProfile error: ", 0), 0u) << log;
  EXPECT_EQ(profile()->syncedAt, std::nullopt);
}

TEST_F(ProfileSyncTest, AnEditMadeWhileThePushIsOnTheWayStaysPending) {
  localProfile("First");
  remote.holdUploads("user_profiles");
  auto push = testing::start(service->pushProfile());
  // One held request means the push is on the way and waiting for its reply.
  ASSERT_TRUE(spinUntil([&] { return server.held() == 1; }));
  await(profiles->updateCountry("u-1", std::string("JP")));
  server.release();
  ASSERT_TRUE(spinUntil([&] { return push->finished; }));
  EXPECT_EQ(push->value, ProfilePushOutcome::ok);
  // `ok`, yet `syncedAt` stays unset because the edit postdates what went up, so the next push
  // sends `JP`.
  EXPECT_EQ(profile()->syncedAt, std::nullopt);
  remote.stopHolding();
  EXPECT_EQ(await(service->pushProfile()), ProfilePushOutcome::ok);
  EXPECT_EQ(remote.find("user_profiles", "u-1").value()["country"], "JP");
}

TEST_F(ProfileSyncTest, ARunWhoseProfilePullFailsStillUploadsItsRows) {
  // A nickname of 42 is not text, so this pull throws even though the row is newer.
  remote.put("user_profiles", remoteProfile(now() + std::chrono::hours(1), 42));
  storeTask("Pending", now(), "u-1");
  ::testing::internal::CaptureStderr();
  const auto status = sync();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status.message, "Synced 1 todo(s), 0 pomodoro(s)");
  EXPECT_NE(log.find("pullProfile failed: "), std::string::npos) << log;
  EXPECT_EQ(sent("POST", "/rest/v1/tasks").size(), 1u);
}

// The backend's stamps carry fractions of a second; the local profile keeps whole seconds.
TEST_F(ProfileSyncTest, AFractionalRemoteStampIsStoredOnceAndAPendingEditWithinItsSecondStays) {
  const Instant second = utcInstant(2026, 3, 1, 8, 0, 0);
  struct Case {
    const char* name;
    bool editHere;  // a local edit within the remote stamp's second, not yet uploaded
    int commits;    // of the profile by the pulls after the first
    const char* country;
  };
  const Case cases[] = {
      {"the same profile pulled again stores nothing", false, 0, "DE"},
      {"a pending edit within that second is not overwritten", true, 0, "FR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM profiles");
    // The remote stamp is 0.654321 s past the second; the local row keeps only `second`.
    remote.put("user_profiles", remoteProfile(second + Micros(654321)));
    await(service->pullProfile());
    ASSERT_EQ(profile()->country, "DE");
    if (c.editHere) {
      // An edit 0.9 s into that second is also stored as `second`, so local and remote stamps
      // compare equal and the pull must not overwrite it.
      time.setNow(second + Micros(900000));
      await(profiles->updateCountry("u-1", std::string("FR")));
      ASSERT_EQ(profile()->syncedAt, std::nullopt);
    }
    int commits = 0;
    // Counts commits that touch the profiles table while `watch` is alive.
    auto watch = db().onTablesChanged([&](const TableSet& tables) { commits += tables.count("profiles"); });
    for (int i = 0; i < 3; ++i) await(service->pullProfile());
    // Lets pending change notifications arrive before counting.
    settle();
    EXPECT_EQ(commits, c.commits);
    EXPECT_EQ(profile()->country, c.country);
    // In both cases the stored stamp is the whole second, so repeated pulls see an equal stamp and
    // write nothing.
    EXPECT_EQ(profile()->updatedAt, second);
  }
}

}  // namespace
}  // namespace kelvara
