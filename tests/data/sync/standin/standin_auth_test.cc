// The session against the stand-in when the backend is busy or the local clock is off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/base/run_loop.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/backend_error.h"
#include "app/data/backend/rest_request.h"
#include "app/data/backend/session_store.h"
#include "tests/data/sync/backend_test_support.h"
#include "tests/data/sync/sync_run_fixture.h"
#include "tests/support/backend_fixture.h"

namespace kelvara {
namespace {

using nlohmann::json;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;
using testing::BackendFixture;
using testing::BackendUser;
using testing::spinUntil;

BackendFixture& backend() { return BackendFixture::shared(); }

size_t loggedCount(const std::string& method, const std::string& path) {
  size_t found = 0;
  for (const auto& entry : backend().requests()) {
    if (entry.value("kind", "") == "http" && entry.value("method", "") == method &&
        entry.value("path", "") == path) {
      ++found;
    }
  }
  return found;
}

class StandinSessionTest : public testing::SyncServiceTest {
 protected:
  StandinSessionTest() {
    backend().reset();
    time.setNow(SystemClock().now());
    startSync(backendConfig(backend().url(), backend().anonKey()), time);
  }
  ~StandinSessionTest() override { stopSync(); }

  void signIn(const BackendUser& user) {
    runUntilComplete(supabase->client()->signInWithFragment(user.callbackFragment));
  }
  // A session whose access token the backend no longer takes, though the client counts it as
  // good for an hour (as a clock behind, or an early revocation, leaves it).
  void restoreStaleSession() {
    const BackendUser user = backend().makeUser({.expiresInSeconds = -10});
    SessionStore(_dir.file("auth_session.json"))
        .save(AuthSession{user.accessToken, user.refreshToken, "bearer", time.now() + hours(1),
                          AuthUser{user.id, user.email}, time.now()});
    runUntilComplete(supabase->client()->restoreSession());
    ASSERT_TRUE(supabase->client()->hasSession());
  }
  // A table read through the client, as any data request.
  void readTasks() {
    HttpRequest request = TableRead("tasks", "id").limit(1).request();
    runUntilComplete(supabase->client()->sendJson(std::move(request)));
  }
  std::string failureOf(Task<SyncStatus> run) {
    try {
      runUntilComplete(std::move(run));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(StandinSessionTest, ARejectedTokenGetsOneRefreshAndOneRetry) {
  restoreStaleSession();
  EXPECT_NO_THROW(readTasks());
  EXPECT_EQ(loggedCount("GET", "/rest/v1/tasks"), 2u);
  EXPECT_EQ(loggedCount("POST", "/auth/v1/token"), 1u);
  // The refreshed token stays in use: no further refresh.
  readTasks();
  EXPECT_EQ(loggedCount("GET", "/rest/v1/tasks"), 3u);
  EXPECT_EQ(loggedCount("POST", "/auth/v1/token"), 1u);
}

TEST_F(StandinSessionTest, RateLimitsAndBusyReadsFailTheRunWithoutSigningOutAndALaterRunSucceeds) {
  struct Case {
    const char* name;
    bool staleToken;  // the run needs a refresh, which the rate limit turns away
    int authCalls;
    int restCalls;
    const char* status;
    const char* limitedPath;
    const char* limitedMethod;
  };
  const Case cases[] = {
      {"auth 429 on the refresh", true, 1, 0, "429", "/auth/v1/token", "POST"},
      {"REST 503 on the pull", false, 0, 1, "503", "/rest/v1/task_series", "GET"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (supabase->client()->hasSession()) runUntilComplete(supabase->client()->signOut());
    backend().reset();
    if (c.staleToken) {
      restoreStaleSession();
    } else {
      signIn(backend().makeUser());
    }
    const std::string userId = supabase->client()->currentUser()->id;
    backend().rateLimit(c.authCalls, c.restCalls, 30);

    const std::string first = failureOf(service->syncNow());
    EXPECT_NE(first.find(c.status), std::string::npos) << first;
    EXPECT_EQ(auth->currentUserId(), userId);
    const size_t sent = loggedCount(c.limitedMethod, c.limitedPath);

    // Within the 30 s asked for, the next run fails at once and sends nothing there.
    time.advance(seconds(20));
    const std::string second = failureOf(service->syncNow());
    EXPECT_NE(second.find("the backend asked to wait"), std::string::npos) << second;
    EXPECT_EQ(loggedCount(c.limitedMethod, c.limitedPath), sent);
    EXPECT_EQ(auth->currentUserId(), userId);

    time.advance(seconds(11));
    const SyncStatus later = runUntilComplete(service->syncNow());
    EXPECT_EQ(later.message, "Up to date");
    EXPECT_EQ(auth->currentUserId(), userId);
  }
}

TEST_F(StandinSessionTest, ALocalClockAnHourOffNeitherRefreshesOnEveryRequestNorKeepsADeadToken) {
  for (const int offsetHours : {-1, 1}) {
    SCOPED_TRACE(offsetHours);
    if (supabase->client()->hasSession()) runUntilComplete(supabase->client()->signOut());
    backend().reset();
    time.setNow(SystemClock().now() + hours(offsetHours));
    signIn(backend().makeUser());
    for (int i = 0; i < 5; ++i) readTasks();
    EXPECT_EQ(loggedCount("POST", "/auth/v1/token"), 0u);
    EXPECT_EQ(runUntilComplete(service->syncNow()).message, "Up to date");
    EXPECT_EQ(loggedCount("POST", "/auth/v1/token"), 0u);

    // Near the end of the token's hour by the local clock, it is refreshed once.
    time.jump(minutes(59));
    for (int i = 0; i < 5; ++i) readTasks();
    EXPECT_EQ(loggedCount("POST", "/auth/v1/token"), 1u);
    EXPECT_TRUE(supabase->client()->hasSession());
  }
}

}  // namespace
}  // namespace kelvara
