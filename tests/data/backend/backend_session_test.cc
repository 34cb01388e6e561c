#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/base/run_loop.h"
#include "app/data/backend/auth_session.h"
#include "app/data/backend/backend_error.h"
#include "app/data/backend/http_transport.h"
#include "app/data/backend/session_store.h"
#include "app/data/sync/backend_auth_service.h"
#include "app/data/sync/supabase_service.h"
#include "tests/support/fake_time.h"
#include "tests/support/temp_dir.h"

namespace kelvara {
namespace {

using testing::TempDir;
using testing::utcInstant;

const Instant kNow = utcInstant(2026, 3, 1, 8, 0, 0);

TEST(LoginFragment, GivesTheTokensAndTheirExpiry) {
  const auto fromIn = callbackTokensFromFragment(
      "#access_token=a.b.c&expires_in=3600&refresh_token=r1&token_type=bearer&type=magiclink",
      kNow);
  EXPECT_EQ(fromIn.accessToken, "a.b.c");
  EXPECT_EQ(fromIn.refreshToken, "r1");
  EXPECT_EQ(fromIn.tokenType, "bearer");
  EXPECT_EQ(fromIn.expiresAt, kNow + std::chrono::hours(1));

  // expires_at wins over expires_in; values are percent-decoded.
  const auto fromAt = callbackTokensFromFragment(
      "access_token=a%2Eb&refresh_token=r%3D2&expires_in=10&expires_at=1772352000", kNow);
  EXPECT_EQ(fromAt.accessToken, "a.b");
  EXPECT_EQ(fromAt.refreshToken, "r=2");
  EXPECT_EQ(fromAt.expiresAt, fromUnixSeconds(1772352000));
}

TEST(LoginFragment, RefusesErrorsAndFragmentsWithoutASession) {
  const char* bad[] = {
      "error=access_denied&error_description=Email+link+is+invalid+or+has+expired",
      "error_code=otp_expired",
      "access_token=a&expires_in=60",             // no refresh token
      "refresh_token=r&expires_in=60",            // no access token
      "access_token=&refresh_token=r&expires_in=60",
      "access_token=a&refresh_token=r",           // no lifetime
      "access_token=a&refresh_token=r&expires_in=soon",
      "",
  };
  for (const char* fragment : bad) {
    SCOPED_TRACE(fragment);
    EXPECT_THROW(callbackTokensFromFragment(fragment, kNow), BackendProtocolError);
  }
  try {
    callbackTokensFromFragment("error=access_denied&error_description=Link+expired", kNow);
  } catch (const BackendProtocolError& e) {
    EXPECT_STREQ(e.what(), "sign-in refused: Link expired");
  }
}

TEST(SessionReply, NeedsTokensLifetimeAndAUserWithAnId) {
  const nlohmann::json good = {{"access_token", "a"},   {"refresh_token", "r"},
                               {"token_type", "bearer"}, {"expires_in", 3600},
                               {"user", {{"id", "u-1"}, {"email", "me@example.org"}}}};
  const AuthSession session = authSessionFromReply(good, kNow);
  EXPECT_EQ(session.user.id, "u-1");
  EXPECT_EQ(session.user.email, "me@example.org");
  EXPECT_EQ(session.expiresAt, kNow + std::chrono::hours(1));

  std::vector<nlohmann::json> bad(6, good);
  bad[0].erase("access_token");
  bad[1]["refresh_token"] = 5;
  bad[2].erase("expires_in");
  bad[3]["user"].erase("id");
  bad[4]["user"] = "u-1";
  bad[5] = nlohmann::json::array();
  for (const auto& reply : bad) {
    SCOPED_TRACE(reply.dump());
    EXPECT_THROW(authSessionFromReply(reply, kNow), BackendProtocolError);
  }
}

TEST(SessionStore, KeepsTheSessionInAnOwnerOnlyFileAndReadsItBack) {
  TempDir dir;
  SessionStore store(dir.file("support/auth_session.json"));
  EXPECT_EQ(store.load(), std::nullopt);  // no file yet: signed out, nothing logged

  AuthSession session{"access-secret", "refresh-secret", "bearer", fromUnixSeconds(1772352000),
                      AuthUser{"u-1", "me@example.org"}};
  store.save(session);
  struct stat info {};
  ASSERT_EQ(stat(store.path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  session.accessToken = "rotated";
  store.save(session);  // replaced, still owner-only
  ASSERT_EQ(stat(store.path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const auto loaded = store.load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->accessToken, "rotated");
  EXPECT_EQ(loaded->refreshToken, "refresh-secret");
  EXPECT_EQ(loaded->expiresAt, session.expiresAt);
  EXPECT_EQ(loaded->user, session.user);

  store.remove();
  EXPECT_EQ(store.load(), std::nullopt);
}

TEST(SessionStore, AGarbageFileSignsOutWithoutQuotingIt) {
  TempDir dir;
  const char* contents[] = {"not json secret-token-123", R"({"access_token":"secret-token-123"})",
                            R"({"access_token":"secret-token-123","refresh_token":"r",)"
                            R"("expires_at":1,"user":{"email":"x"}})"};
  for (const char* text : contents) {
    SCOPED_TRACE(text);
    dir.write("auth_session.json", text);
    SessionStore store(dir.file("auth_session.json"));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(store.load(), std::nullopt);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "Stored session malformed, signed out.\n");
  }
}

TEST(BackendAddress, AcceptsHttpsAndLoopbackHttpOnly) {
  EXPECT_EQ(checkedBackendAddress("https://project.example.co/"), "https://project.example.co");
  EXPECT_EQ(checkedBackendAddress("http://127.0.0.1:54321"), "http://127.0.0.1:54321");
  EXPECT_EQ(checkedBackendAddress("http://localhost:8000"), "http://localhost:8000");
  for (const char* bad : {"http://project.example.co", "ftp://127.0.0.1", "project.example.co",
                          "https://", "not an address"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(checkedBackendAddress(bad), std::invalid_argument);
  }
}

TEST(SupabaseService, WithoutBuildValuesStaysOfflineWithItsOneDiagnostic) {
  for (const SupabaseConfig& config :
       {SupabaseConfig{}, SupabaseConfig{"https://project.example.co", ""},
        SupabaseConfig{"", "anon-key"}}) {
    SupabaseService service(config);
    ::testing::internal::CaptureStderr();
    runUntilComplete(service.init());
    runUntilComplete(service.init());
    runUntilComplete(service.prewarm());  // nothing to warm: no request, no line
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "Supabase skipped: SUPABASE_URL/SUPABASE_ANON_KEY not provided.\n"
              "Supabase skipped: SUPABASE_URL/SUPABASE_ANON_KEY not provided.\n");
    EXPECT_FALSE(service.initialized());
    EXPECT_EQ(service.client(), nullptr);

    BackendAuthService auth(service);
    EXPECT_EQ(auth.current(), AuthStateSnapshot{});
    std::vector<AuthStateSnapshot> seen;
    int ends = 0;
    auto sub = auth.watch().subscribe(
        {[&](const AuthStateSnapshot& s) { seen.push_back(s); }, {}, [&] { ++ends; }});
    EXPECT_EQ(seen, std::vector<AuthStateSnapshot>{AuthStateSnapshot{}});
    EXPECT_EQ(ends, 1);
    runUntilComplete(auth.signOut());
    runUntilComplete(auth.deleteAccount());
  }
}

TEST(SupabaseService, RefusesAnAddressThatIsNotHttps) {
  TempDir dir;
  SupabaseService service(
      SupabaseConfig{"http://project.example.co", "anon-key", dir.file("auth_session.json")});
  EXPECT_THROW(runUntilComplete(service.init()), std::invalid_argument);
  EXPECT_FALSE(service.initialized());
}

}  // namespace
}  // namespace kelvara
