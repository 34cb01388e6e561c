/*
 * Runs the backend client and `BackendAuthService` against a loopback server that answers the
 * user, token, logout, account-deletion and table-read endpoints. The handlers read the fixture
 * fields at request time, so tests switch replies by assigning those fields between steps. Tests
 * cover sign-in from a link fragment, the owner-only session file, token refresh with rotation,
 * retry after a 401, sign-out, account deletion and stderr logging. The clock is a `FakeTime`, and
 * advancing it drives the expiry checks.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/base/run_loop.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/backend_error.h"
#include "app/data/backend/rest_request.h"
#include "app/data/sync/backend_auth_service.h"
#include "app/data/sync/supabase_service.h"
#include "tests/data/sync/backend_test_support.h"
#include "tests/data/sync/loopback_server.h"
#include "tests/support/fake_time.h"
#include "tests/support/temp_dir.h"

namespace kelvara {
namespace {

using nlohmann::json;
using namespace testing;

// A backend whose authentication hands out numbered, rotating tokens: "access-N" and
// "refresh-N"; only the newest refresh token is accepted.
class BackendAuthTest : public ::testing::Test {
 protected:
  BackendAuthTest() {
    // The handlers capture `this`, so each reply reflects the fields' current values, not their
    // values at registration.
    server.on("GET", "/auth/v1/user", [this](const ReceivedRequest& r) {
      // The user endpoint accepts only the first access token. A fragment with any other token
      // fails its check.
      if (r.headers.count("authorization") && r.headers.at("authorization") == "Bearer access-1") {
        return CannedReply{200, R"({"id":"u-1","email":"me@example.org","aud":"authenticated"})"};
      }
      return CannedReply{401, R"({"code":401,"error_code":"bad_jwt","msg":"invalid JWT"})"};
    });
    server.on("POST", "/auth/v1/token", [this](const ReceivedRequest& r) {
      // A non-200 `refreshStatus` refuses before the token is examined, so `generation` does not
      // move.
      if (refreshStatus != 200) return CannedReply{refreshStatus, R"({"error_code":"refused"})"};
      const auto body = json::parse(r.body);
      // Rotation: only refresh-N with N equal to `generation` is accepted. From generation 1,
      // "refresh-1" advances it to 2 and returns access-2 and refresh-2, after which refresh-1 is
      // refused.
      if (body.value("refresh_token", "") != "refresh-" + std::to_string(generation)) {
        return CannedReply{400, R"({"code":400,"error_code":"refresh_token_already_used"})"};
      }
      ++generation;
      json session = {{"access_token", "access-" + std::to_string(generation)},
                      {"refresh_token", "refresh-" + std::to_string(generation)},
                      {"token_type", "bearer"},
                      {"expires_in", 3600},
                      {"user", {{"id", "u-1"}, {"email", "me@example.org"}}}};
      // The third field makes the server hold this reply until `server.release()`, which lets
      // requests pile up behind one refresh.
      return CannedReply{200, session.dump(), holdRefresh};
    });
    server.on("POST", "/auth/v1/logout", [this](const ReceivedRequest&) {
      // Any status other than 204 comes with an error body.
      return CannedReply{logoutStatus, logoutStatus == 204 ? "" : R"({"error_code":"user_not_found"})"};
    });
    server.on("POST", "/functions/v1/delete-account", [this](const ReceivedRequest&) {
      return CannedReply{deleteStatus, deleteStatus == 200 ? R"({"ok":true})" : R"({"error":"boom"})"};
    });
    server.on("GET", "/rest/v1/tasks", [this](const ReceivedRequest& r) {
      const auto token = r.headers.count("authorization") ? r.headers.at("authorization") : "";
      // Lets a test make one particular access token fail on the table read while others pass.
      if (rejectedToken && token == "Bearer " + *rejectedToken) {
        return CannedReply{401, R"({"code":"PGRST301","message":"JWT expired"})"};
      }
      return CannedReply{200, "[]"};
    });
  }

  SupabaseConfig config() {
    // The session file sits inside the test's temporary directory, and the fake clock is passed in
    // both clock slots.
    return SupabaseConfig{server.url(), "anon-key-secret", dir.file("support/auth_session.json"),
                          &time, &time};
  }
  // Builds a login-link fragment whose tokens match generation 1, with a chosen lifetime in
  // seconds.
  std::string fragment(int expiresIn) {
    return "access_token=access-1&expires_in=" + std::to_string(expiresIn) +
           "&refresh_token=refresh-1&token_type=bearer&type=magiclink";
  }
  int count(const std::string& path) { return static_cast<int>(server.requestsTo(path).size()); }

  TempDir dir;
  FakeTime time{utcInstant(2026, 3, 1, 8, 0, 0)};
  LoopbackServer server;
  // Starts at 1 to match `fragment()`. It rises by one with each accepted refresh.
  int generation = 1;
  int refreshStatus = 200;
  bool holdRefresh = false;
  int logoutStatus = 204;
  int deleteStatus = 200;
  std::optional<std::string> rejectedToken;  // the table read answers 401 to it
};

TEST_F(BackendAuthTest, ALoginLinkOpensASessionThatIsAnnouncedKeptAndRestored) {
  SupabaseService service(config());
  runUntilComplete(service.init());
  BackendAuthService auth(service);
  std::vector<AuthStateSnapshot> seen;
  auto sub = auth.watch().subscribe({[&](const AuthStateSnapshot& s) { seen.push_back(s); }});
  // Subscribing delivers the current state at once: configured, with no user.
  ASSERT_EQ(seen, (std::vector<AuthStateSnapshot>{AuthStateSnapshot{true, std::nullopt}}));

  runUntilComplete(service.client()->signInWithFragment(fragment(3600)));
  const AuthUser user{"u-1", "me@example.org"};
  EXPECT_EQ(auth.current(), (AuthStateSnapshot{true, user}));
  EXPECT_EQ(seen.back(), (AuthStateSnapshot{true, user}));
  // The client checked the link token once with the user endpoint and, with an hour left, did not
  // refresh.
  ASSERT_EQ(count("/auth/v1/user"), 1);
  EXPECT_EQ(server.requestsTo("/auth/v1/user")[0].headers.at("apikey"), "anon-key-secret");
  EXPECT_EQ(count("/auth/v1/token"), 0);

  struct stat info {};
  ASSERT_EQ(stat(config().sessionFile.c_str(), &info), 0);
  // The stored session is readable and writable by its owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Requests carry the user's token from now on.
  runUntilComplete(service.prewarm());
  EXPECT_EQ(server.requestsTo("/rest/v1/tasks").back().headers.at("authorization"),
            "Bearer access-1");

  // Another run restores the session from the file, without a request.
  SupabaseService again(config());
  runUntilComplete(again.init());
  // Restoring from the file is asynchronous, so the test spins until the session appears. The
  // unchanged request count shows that no network check happened.
  ASSERT_TRUE(spinUntil([&] { return again.client()->hasSession(); }));
  EXPECT_EQ(again.client()->currentUser(), user);
  EXPECT_EQ(count("/auth/v1/user"), 1);
}

// A lifetime of -10 s means the token has already expired. The client therefore refreshes with the
// link's refresh token and takes the user from the token reply, without calling the user endpoint.
TEST_F(BackendAuthTest, AnExpiredLinkTokenIsRefreshedInsteadOfChecked) {
  SupabaseService service(config());
  runUntilComplete(service.init());
  runUntilComplete(service.client()->signInWithFragment(fragment(-10)));
  EXPECT_EQ(count("/auth/v1/user"), 0);
  ASSERT_EQ(count("/auth/v1/token"), 1);
  const auto refresh = server.requestsTo("/auth/v1/token")[0];
  EXPECT_EQ(refresh.query, "grant_type=refresh_token");
  EXPECT_EQ(refresh.headers.at("authorization"), "Bearer anon-key-secret");
  EXPECT_EQ(json::parse(refresh.body), (json{{"refresh_token", "refresh-1"}}));
  EXPECT_EQ(service.client()->currentUser(), (AuthUser{"u-1", "me@example.org"}));
}

TEST_F(BackendAuthTest, BadLinksAndRefusedTokensLeaveTheSessionAsItWas) {
  SupabaseService service(config());
  runUntilComplete(service.init());
  auto client = service.client();
  // The cases are: a link that reports an error, a link without a refresh token, and an access
  // token the user endpoint refuses with 401. Each one raises and leaves no session.
  for (const std::string bad : {"error=access_denied&error_description=expired",
                                "access_token=access-1&expires_in=60",
                                "access_token=wrong&refresh_token=r&expires_in=3600"}) {
    SCOPED_TRACE(bad);
    EXPECT_ANY_THROW(runUntilComplete(client->signInWithFragment(bad)));
    EXPECT_FALSE(client->hasSession());
  }
  // A user reply without an id is refused too.
  server.on("GET", "/auth/v1/user", [](const ReceivedRequest&) {
    return CannedReply{200, R"({"email":"me@example.org"})"};
  });
  EXPECT_THROW(runUntilComplete(client->signInWithFragment(fragment(3600))), BackendProtocolError);
  EXPECT_FALSE(client->hasSession());
}

// Two requests find the token near expiry while a single refresh is held. Both wait for that one
// refresh, and both are then sent with access-2.
TEST_F(BackendAuthTest, ANearExpiryTokenIsRefreshedOnceForEveryRequestWaiting) {
  SupabaseService service(config());
  runUntilComplete(service.init());
  auto client = service.client();
  runUntilComplete(client->signInWithFragment(fragment(60)));  // inside the 90 s margin

  holdRefresh = true;
  HttpRequest first = TableRead("tasks", "id").limit(1).request();
  HttpRequest second = TableRead("tasks", "id").limit(1).request();
  auto a = start(client->sendJson(std::move(first)));
  auto b = start(client->sendJson(std::move(second)));
  // Exactly one held reply means both requests are waiting on the same refresh.
  ASSERT_TRUE(spinUntil([&] { return server.held() == 1; }));
  server.release();
  ASSERT_TRUE(spinUntil([&] { return a->finished && b->finished; }));
  EXPECT_FALSE(a->error);
  EXPECT_FALSE(b->error);
  EXPECT_EQ(count("/auth/v1/token"), 1);
  for (const auto& r : server.requestsTo("/rest/v1/tasks")) {
    EXPECT_EQ(r.headers.at("authorization"), "Bearer access-2");
  }
  // The rotated token was stored before it was used: a restart uses it.
  SupabaseService again(config());
  runUntilComplete(again.init());
  ASSERT_TRUE(spinUntil([&] { return again.client()->hasSession(); }));
  HttpRequest third = TableRead("tasks", "id").limit(1).request();
  runUntilComplete(again.client()->sendJson(std::move(third)));
  EXPECT_EQ(server.requestsTo("/rest/v1/tasks").back().headers.at("authorization"),
            "Bearer access-2");
}

// With a 200 s lifetime, the tick refreshes once 90 s or less remain. It keeps the session after a
// server error and retries on the next tick. A refused refresh signs the user out and deletes the
// file.
TEST_F(BackendAuthTest, TheTickRefreshesNearExpiryAndARefusalSignsOut) {
  SupabaseService service(config());
  runUntilComplete(service.init());
  auto client = service.client();
  runUntilComplete(client->signInWithFragment(fragment(200)));
  BackendAuthService auth(service);
  std::vector<AuthStateSnapshot> seen;
  auto sub = auth.watch().subscribe({[&](const AuthStateSnapshot& s) { seen.push_back(s); }});

  time.advance(std::chrono::seconds(60));  // 140 s left: no refresh yet
  drainMainLoop();
  EXPECT_EQ(count("/auth/v1/token"), 0);

  // A server failure keeps the session for the next tick.
  refreshStatus = 500;
  // After 120 s, 80 s remain, inside the margin, so this tick attempts a refresh and gets the 500.
  time.advance(std::chrono::seconds(60));  // 80 s left
  ASSERT_TRUE(spinUntil([&] { return count("/auth/v1/token") == 1; }));
  spinUntil([&] { return false; }, 0);
  EXPECT_TRUE(client->hasSession());

  refreshStatus = 200;
  time.advance(std::chrono::seconds(30));
  // Two snapshots: the one delivered on subscribe and the one after the successful refresh. The
  // failed attempt announced nothing.
  ASSERT_TRUE(spinUntil([&] { return count("/auth/v1/token") == 2 && seen.size() == 2; }));
  EXPECT_EQ(seen.back(), (AuthStateSnapshot{true, AuthUser{"u-1", "me@example.org"}}));

  // Near expiry again, and the backend refuses: signed out, the file gone.
  refreshStatus = 400;
  // The refresh happened 150 s after sign-in and granted 3600 s. Another 3540 s leaves 60 s,
  // inside the margin, and the 400 then signs out.
  time.advance(std::chrono::seconds(3540));
  ASSERT_TRUE(spinUntil([&] { return !client->hasSession(); }));
  EXPECT_EQ(seen.back(), (AuthStateSnapshot{true, std::nullopt}));
  EXPECT_EQ(auth.current(), (AuthStateSnapshot{true, std::nullopt}));
  struct stat info {};
  EXPECT_NE(stat(config().sessionFile.c_str(), &info), 0);
}

TEST_F(BackendAuthTest, ADataRequestRefusedWithA401IsRefreshedOnceAndSentOnceMore) {
  SupabaseService service(config());
  runUntilComplete(service.init());
  auto client = service.client();
  runUntilComplete(client->signInWithFragment(fragment(3600)));
  rejectedToken = "access-1";
  HttpRequest read = TableRead("tasks", "id").request();
  // The first send is refused with 401, the client refreshes, and the resend with access-2 returns
  // the empty array.
  EXPECT_EQ(runUntilComplete(client->sendJson(read)), json::array());
  EXPECT_EQ(count("/auth/v1/token"), 1);
  ASSERT_EQ(count("/rest/v1/tasks"), 2);
  EXPECT_EQ(server.requestsTo("/rest/v1/tasks")[1].headers.at("authorization"), "Bearer access-2");

  // Refused again after the refresh: the 401 is raised, and the session stays.
  server.on("GET", "/rest/v1/tasks", [](const ReceivedRequest&) {
    return CannedReply{401, R"({"code":"PGRST301","message":"JWT expired"})"};
  });
  try {
    runUntilComplete(client->sendJson(read));
    ADD_FAILURE() << "no error";
  } catch (const BackendError& e) {
    EXPECT_EQ(e.status(), 401);
  }
  // The second send also refreshed once and tried twice, giving 2 refreshes and 4 reads in total.
  // The final 401 is raised while the session stays.
  EXPECT_EQ(count("/auth/v1/token"), 2);
  EXPECT_EQ(count("/rest/v1/tasks"), 4);
  EXPECT_TRUE(client->hasSession());
}

TEST_F(BackendAuthTest, OnlyTheTokenEndpointsRefusalOfTheRefreshTokenSignsOut) {
  struct Case {
    int status;
    bool signsOut;
  };
  // Only a token-endpoint reply of 400 or 401 signs out and removes the file. Other failures raise
  // but keep both.
  for (const Case c : {Case{400, true}, Case{401, true}, Case{403, false}, Case{429, false}, Case{500, false},
                       Case{503, false}}) {
    SCOPED_TRACE(c.status);
    TempDir own;
    SupabaseConfig cfg = config();
    // Each case gets its own session file, so a sign-out in one case does not touch the next.
    cfg.sessionFile = own.file("s.json");
    SupabaseService service(cfg);
    runUntilComplete(service.init());
    runUntilComplete(service.client()->signInWithFragment(fragment(3600)));
    // Every refresh in this loop is refused before the token check, so `generation` stays 1 and
    // the next sign-in's refresh-1 remains valid.
    refreshStatus = c.status;
    EXPECT_THROW(runUntilComplete(service.client()->refreshSession()), BackendError);
    EXPECT_EQ(service.client()->hasSession(), !c.signsOut);
    struct stat info {};
    EXPECT_EQ(stat(cfg.sessionFile.c_str(), &info) == 0, !c.signsOut);
    refreshStatus = 200;
  }
}

TEST_F(BackendAuthTest, DeletingTheAccountSignsOutOnlyAfterTheBackendAgreed) {
  struct Case {
    const char* name;
    int deleteStatus;
    int logoutStatus;
    bool raises;
    bool signedInAfter;
    int logouts;
  };
  // A refused deletion raises the backend's status and the "error" code, skips logout and stays
  // signed in. After a successful deletion there is one global logout with the user's token, and
  // the user ends up signed out whatever the logout returns.
  const Case cases[] = {
      {"refused deletion", 500, 204, true, true, 0},
      {"deleted, logout 204", 200, 204, false, false, 1},
      {"deleted, user no longer known", 200, 403, false, false, 1},
      {"deleted, logout fails", 200, 500, false, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir own;
    SupabaseConfig cfg = config();
    cfg.sessionFile = own.file("s.json");
    SupabaseService service(cfg);
    runUntilComplete(service.init());
    runUntilComplete(service.client()->signInWithFragment(fragment(3600)));
    // The server's request log grows across cases, so the logouts are counted from here.
    const size_t logoutsBefore = server.requestsTo("/auth/v1/logout").size();
    deleteStatus = c.deleteStatus;
    logoutStatus = c.logoutStatus;
    BackendAuthService auth(service);
    std::vector<AuthStateSnapshot> seen;
    auto sub = auth.watch().subscribe({[&](const AuthStateSnapshot& s) { seen.push_back(s); }});
    if (c.raises) {
      try {
        runUntilComplete(auth.deleteAccount());
        ADD_FAILURE() << "no error";
      } catch (const BackendError& e) {
        EXPECT_EQ(e.status(), 500);
        EXPECT_EQ(e.code(), "boom");
      }
    } else {
      EXPECT_NO_THROW(runUntilComplete(auth.deleteAccount()));
    }
    EXPECT_EQ(service.client()->hasSession(), c.signedInAfter);
    EXPECT_EQ(seen.back().user.has_value(), c.signedInAfter);
    const auto logouts = server.requestsTo("/auth/v1/logout");
    EXPECT_EQ(logouts.size() - logoutsBefore, static_cast<size_t>(c.logouts));
    if (c.logouts) {
      EXPECT_EQ(logouts.back().query, "scope=global");
      EXPECT_EQ(logouts.back().headers.at("authorization"), "Bearer access-1");
    }
    // The deletion call carries the user's token and an empty body.
    const auto deletion = server.requestsTo("/functions/v1/delete-account").back();
    EXPECT_EQ(deletion.body, "");
    EXPECT_EQ(deletion.headers.at("authorization"), "Bearer access-1");
    generation = 1;
  }
}

// Signing out always ends the local session and announces no user. A 401 or 404 from logout is
// swallowed, while a 500 is raised after the session has ended.
TEST_F(BackendAuthTest, SignOutEndsTheSessionWhateverTheBackendSays) {
  struct Case {
    int status;
    bool raises;
  };
  for (const Case c : {Case{204, false}, Case{401, false}, Case{404, false}, Case{500, true}}) {
    SCOPED_TRACE(c.status);
    SupabaseService service(config());
    runUntilComplete(service.init());
    runUntilComplete(service.client()->signInWithFragment(fragment(3600)));
    logoutStatus = c.status;
    BackendAuthService auth(service);
    if (c.raises) {
      EXPECT_THROW(runUntilComplete(auth.signOut()), BackendError);
    } else {
      EXPECT_NO_THROW(runUntilComplete(auth.signOut()));
    }
    EXPECT_FALSE(service.client()->hasSession());
    EXPECT_EQ(auth.current(), (AuthStateSnapshot{true, std::nullopt}));
  }
}

// Without a session, prewarm reads one id from the tasks table using the key as its bearer and
// logs how long it took. An unreachable backend logs the failure instead of raising.
TEST_F(BackendAuthTest, PrewarmLogsItsTimeAndAFailureWithoutRaising) {
  SupabaseService service(config());
  runUntilComplete(service.init());
  ::testing::internal::CaptureStderr();
  runUntilComplete(service.prewarm());
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.rfind("Supabase prewarm completed in ", 0), 0u) << log;
  const auto warm = server.requestsTo("/rest/v1/tasks").back();
  EXPECT_EQ(warm.query, "select=id&limit=1");
  EXPECT_EQ(warm.headers.at("authorization"), "Bearer anon-key-secret");

  // A backend that is not there.
  SupabaseConfig gone = config();
  gone.url = "http://127.0.0.1:1";
  SupabaseService offline(gone);
  runUntilComplete(offline.init());
  ::testing::internal::CaptureStderr();
  EXPECT_NO_THROW(runUntilComplete(offline.prewarm()));
  log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.rfind("Supabase prewarm failed (", 0), 0u) << log;
}

// The scenarios run here cover a refused sign-in, a failed and then a successful refresh, a failed
// sign-out and a prewarm. The block scope ends the service before stderr is read, so output from
// its destruction is checked too.
TEST_F(BackendAuthTest, NoTokenNorTheKeyReachesTheDebugOutput) {
  ::testing::internal::CaptureStderr();
  {
    SupabaseService service(config());
    runUntilComplete(service.init());
    auto client = service.client();
    EXPECT_ANY_THROW(runUntilComplete(client->signInWithFragment(
        "access_token=access-9&refresh_token=refresh-9&expires_in=3600")));
    runUntilComplete(client->signInWithFragment(fragment(60)));
    refreshStatus = 500;
    time.advance(std::chrono::seconds(30));
    spinUntil([&] { return count("/auth/v1/token") == 1; });
    refreshStatus = 200;
    time.advance(std::chrono::seconds(30));
    spinUntil([&] { return count("/auth/v1/token") == 2; });
    logoutStatus = 500;
    EXPECT_ANY_THROW(runUntilComplete(client->signOut()));
    runUntilComplete(service.prewarm());
  }
  const std::string log = ::testing::internal::GetCapturedStderr();
  for (const char* secret : {"access-", "refresh-", "anon-key-secret"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in:\n" << log;
  }
}

}  // namespace
}  // namespace kelvara
