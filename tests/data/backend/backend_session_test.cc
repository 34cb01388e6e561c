/*
 * Checks the login path from sign-in tokens to a stored session, using the fixed instant kNow as
 * the local clock so every expiry and delay is an exact offset from it. Token fragments and JSON
 * session replies are parsed into AuthSession values, which SessionStore writes to and reads from
 * a file in a TempDir. Other tests cover Retry-After delays, sorting failures into kinds and
 * checking the backend address. The last tests cover SupabaseService and BackendAuthService
 * without build values. Stored-file permissions are read with stat, and diagnostics are compared
 * by capturing stderr through gtest.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/base/run_loop.h"
#include "app/data/backend/auth_session.h"
#include "app/data/backend/backend_error.h"
#include "app/data/backend/http_transport.h"
#include "app/data/backend/retry_after.h"
#include "app/data/backend/session_store.h"
#include "app/data/backend/web_address.h"
#include "app/data/sync/backend_auth_service.h"
#include "app/data/sync/supabase_service.h"
#include "tests/support/fake_time.h"
#include "tests/support/temp_dir.h"

namespace kelvara {
namespace {

using testing::TempDir;
using testing::utcInstant;

// Local "now" handed to every function that needs a clock; expected expiries are written as kNow
// plus an offset so results never depend on the real clock.
const Instant kNow = utcInstant(2026, 3, 1, 8, 0, 0);

// A leading '#' is accepted, and expires_in=3600 gives kNow + 3600 s, exactly one hour.
TEST(LoginFragment, GivesTheTokensAndTheirExpiry) {
  const auto fromIn = callbackTokensFromFragment(
      "#access_token=a.b.c&expires_in=3600&refresh_token=r1&token_type=bearer&type=magiclink",
      kNow);
  EXPECT_EQ(fromIn.accessToken, "a.b.c");
  EXPECT_EQ(fromIn.refreshToken, "r1");
  EXPECT_EQ(fromIn.tokenType, "bearer");
  EXPECT_EQ(fromIn.expiresAt, kNow + std::chrono::hours(1));

  // The lifetime counts from arrival on the local clock; the backend's expires_at is on its
  // own clock and counts only without one. Values are percent-decoded.
  const auto both = callbackTokensFromFragment(
      "access_token=a%2Eb&refresh_token=r%3D2&expires_in=10&expires_at=1772352000", kNow);
  // Percent escapes are decoded: %2E becomes '.', and %3D becomes '='.
  EXPECT_EQ(both.accessToken, "a.b");
  EXPECT_EQ(both.refreshToken, "r=2");
  // Ten seconds after kNow, not the absolute expires_at sent in the same fragment.
  EXPECT_EQ(both.expiresAt, kNow + std::chrono::seconds(10));
  // With expires_at alone, the absolute Unix seconds are used as they are, converted by
  // fromUnixSeconds.
  const auto fromAt = callbackTokensFromFragment("access_token=a&refresh_token=r&expires_at=1772352000", kNow);
  EXPECT_EQ(fromAt.expiresAt, fromUnixSeconds(1772352000));
}

// Each fragment must throw BackendProtocolError rather than yield partial tokens, including error
// replies, missing or empty tokens, a missing or non-numeric lifetime, and the empty string.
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
    // Labels any failure with the fragment that caused it.
    SCOPED_TRACE(fragment);
    EXPECT_THROW(callbackTokensFromFragment(fragment, kNow), BackendProtocolError);
  }
  // The '+' signs in error_description decode to spaces, and the text is quoted after the "sign-in
  // refused: " prefix.
  try {
    callbackTokensFromFragment("error=access_denied&error_description=Link+expired", kNow);
  } catch (const BackendProtocolError& e) {
    EXPECT_STREQ(e.what(), "sign-in refused: Link expired");
  }
}

// A reply becomes an AuthSession only with both tokens, a lifetime and a user object that has an
// id; the email is copied when present.
TEST(SessionReply, NeedsTokensLifetimeAndAUserWithAnId) {
  const nlohmann::json good = {{"access_token", "a"},   {"refresh_token", "r"},
                               {"token_type", "bearer"}, {"expires_in", 3600},
                               {"user", {{"id", "u-1"}, {"email", "me@example.org"}}}};
  const AuthSession session = authSessionFromReply(good, kNow);
  EXPECT_EQ(session.user.id, "u-1");
  EXPECT_EQ(session.user.email, "me@example.org");
  EXPECT_EQ(session.expiresAt, kNow + std::chrono::hours(1));
  // receivedAt is the local arrival instant, which SessionStore later writes out as received_at.
  EXPECT_EQ(session.receivedAt, kNow);
  // A server clock an hour ahead of ours changes nothing.
  nlohmann::json skewed = good;
  // Adds expires_at two hours past kNow while expires_in stays at 3600, so the expected expiry is
  // still kNow + 1 h.
  skewed["expires_at"] = toUnixSeconds(kNow) + 2 * 3600;
  EXPECT_EQ(authSessionFromReply(skewed, kNow).expiresAt, kNow + std::chrono::hours(1));

  // Six copies of the good reply, each broken one way: no access token, a numeric refresh token,
  // no expires_in, a user without id, a user given as a string, and a top-level array.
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

  // Fields in order are access token, refresh token, token type, expiry and user; receivedAt is
  // left at its default here.
  AuthSession session{"access-secret", "refresh-secret", "bearer", fromUnixSeconds(1772352000),
                      AuthUser{"u-1", "me@example.org"}};
  store.save(session);
  struct stat info {};
  ASSERT_EQ(stat(store.path().c_str(), &info), 0);
  // Masking with 0777 keeps only the permission bits, and 0600 means read and write for the owner
  // and nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  session.accessToken = "rotated";
  store.save(session);  // replaced, still owner-only
  ASSERT_EQ(stat(store.path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Every saved field must come back, including the rotated access token from the second save.
  const auto loaded = store.load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->accessToken, "rotated");
  EXPECT_EQ(loaded->refreshToken, "refresh-secret");
  EXPECT_EQ(loaded->expiresAt, session.expiresAt);
  EXPECT_EQ(loaded->user, session.user);

  // Removing the file returns the store to the signed-out state, so load gives nullopt again.
  store.remove();
  EXPECT_EQ(store.load(), std::nullopt);
}

// The sixth AuthSession field is receivedAt, here kNow, with expiry one hour later.
TEST(SessionStore, KeepsTheArrivalTimeAndStillReadsAFileWithTheExpiryAlone) {
  TempDir dir;
  SessionStore store(dir.file("auth_session.json"));
  store.save(AuthSession{"a", "r", "bearer", kNow + std::chrono::hours(1), AuthUser{"u-1", std::nullopt}, kNow});
  std::ifstream file(store.path());
  const auto text = nlohmann::json::parse(file);
  // Three timing fields are written: received_at is kNow, expires_in is expiresAt minus receivedAt
  // (3600), and expires_at is their sum.
  EXPECT_EQ(text.at("received_at"), toUnixSeconds(kNow));
  EXPECT_EQ(text.at("expires_in"), 3600);
  EXPECT_EQ(text.at("expires_at"), toUnixSeconds(kNow) + 3600);
  const auto loaded = store.load();
  ASSERT_TRUE(loaded);
  // Both instants are rebuilt from the file, so the expiry stays one hour after arrival.
  EXPECT_EQ(loaded->receivedAt, kNow);
  EXPECT_EQ(loaded->expiresAt, kNow + std::chrono::hours(1));

  // The form an older release wrote.
  dir.write("auth_session.json", R"({"access_token":"a","refresh_token":"r","token_type":"bearer",)"
                                 R"("expires_at":1772352000,"user":{"id":"u-1","email":"me@example.org"}})");
  // A file holding only an absolute expires_at, with no received_at or expires_in, still loads,
  // and its expiry is taken straight from that value.
  const auto older = store.load();
  ASSERT_TRUE(older);
  EXPECT_EQ(older->expiresAt, fromUnixSeconds(1772352000));
  EXPECT_EQ(older->user, (AuthUser{"u-1", "me@example.org"}));
}

TEST(RetryAfter, GivesSecondsOrADateCountedFromTheReplysOwnDate) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<Micros> delay;
  };
  // Header names match in any case, and values are trimmed (" 0 "). An HTTP date with no Date
  // header counts from kNow: one minute after kNow gives 60 s, and an hour before gives 0.
  // Anything past 3600 s is capped at one hour, even a number too large for a 64-bit integer.
  // Text, negative numbers and a missing header give nullopt.
  const Case cases[] = {
      {{{"Retry-After", "30"}}, std::chrono::seconds(30)},
      {{{"retry-after", " 0 "}}, std::chrono::seconds(0)},
      // Against the reply's Date, whatever the local clock says.
      {{{"Retry-After", "Wed, 21 Oct 2015 07:28:30 GMT"}, {"Date", "Wed, 21 Oct 2015 07:28:00 GMT"}},
       std::chrono::seconds(30)},
      {{{"Retry-After", "Sun, 01 Mar 2026 08:01:00 GMT"}}, std::chrono::seconds(60)},
      {{{"Retry-After", "Sun, 01 Mar 2026 07:00:00 GMT"}}, std::chrono::seconds(0)},
      // At most an hour, however far off the backend asks.
      {{{"Retry-After", "3600"}}, std::chrono::hours(1)},
      {{{"Retry-After", "3601"}}, std::chrono::hours(1)},
      {{{"Retry-After", "999999999"}}, std::chrono::hours(1)},
      {{{"Retry-After", "99999999999999999999999"}}, std::chrono::hours(1)},
      {{{"Retry-After", "Fri, 01 Jan 2100 00:00:00 GMT"}}, std::chrono::hours(1)},
      {{{"Retry-After", "soon"}}, std::nullopt},
      {{{"Retry-After", "-5"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    // A 429 reply with an empty body; only its headers vary between cases.
    HttpResponse response{429, "Too Many Requests", "", c.headers};
    SCOPED_TRACE(c.headers.empty() ? "none" : c.headers[0].second);
    EXPECT_EQ(retryAfterDelay(response, kNow), c.delay);
  }
}

// Status 401 is authentication, 408, 429 and 5xx are transient, and the other 4xx codes are
// refusals.
TEST(FailureKind, TellsTransientFailuresFromRefusalsAndTheToken) {
  const std::pair<int, FailureKind> statuses[] = {
      {400, FailureKind::refusal},   {401, FailureKind::authentication}, {403, FailureKind::refusal},
      {404, FailureKind::refusal},   {409, FailureKind::refusal},        {408, FailureKind::transient},
      {429, FailureKind::transient}, {500, FailureKind::transient},      {503, FailureKind::transient},
  };
  for (const auto& [status, kind] : statuses) {
    SCOPED_TRACE(status);
    EXPECT_EQ(failureKind(decodeBackendError(status, "", "{}")), kind);
    // The same kind must come out when the error is wrapped in an exception_ptr.
    EXPECT_EQ(failureKindOf(std::make_exception_ptr(decodeBackendError(status, "", "{}"))), kind);
  }
  // Network and busy errors are worth retrying, while a malformed reply is neither retryable nor a
  // refusal.
  EXPECT_EQ(failureKind(TransportError("no route")), FailureKind::transient);
  EXPECT_EQ(failureKind(BackendBusyError("wait")), FailureKind::transient);
  EXPECT_EQ(failureKind(BackendProtocolError("not JSON")), FailureKind::other);
  // An exception of an unrelated type, here an int, falls to other.
  EXPECT_EQ(failureKindOf(std::make_exception_ptr(42)), FailureKind::other);
}

// Covers text that is not JSON, JSON with only an access token, and a full session whose user has
// no id.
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
    // The diagnostic is fixed text, so none of the file's contents, and no token, reaches stderr.
    EXPECT_EQ(log, "Stored session malformed, signed out.\n");
  }
}

TEST(BackendAddress, AcceptsHttpsAndLoopbackHttpOnly) {
  EXPECT_EQ(checkedBackendAddress("https://project.example.co/"), "https://project.example.co");
  EXPECT_EQ(checkedBackendAddress("http://127.0.0.1:54321"), "http://127.0.0.1:54321");
  EXPECT_EQ(checkedBackendAddress("http://localhost:8000"), "http://localhost:8000");
  for (const char* bad : {"http://project.example.co", "ftp://127.0.0.1", "project.example.co", "https://",
                          "https:/project.example.co", "https:///x", "https:x", "http:///", "not an address"}) {
    SCOPED_TRACE(bad);
    // Wrong schemes, non-loopback http, a missing scheme and addresses without a host all throw
    // std::invalid_argument.
    EXPECT_THROW(checkedBackendAddress(bad), std::invalid_argument);
  }
}

// One host rule for every address the program asks (the update check uses it too).
TEST(WebAddress, NamesAHostOnlyWithANonEmptyAuthority) {
  struct Case {
    const char* address;
    bool namesHost;
  };
  const Case cases[] = {
      {"https://project.example.co", true},    {"https://127.0.0.1:8443/x", true}, {"https://[::1]/", true},
      {"https://user@host.example/", true},    {"https:/project.example.co", false}, {"https:///x", false},
      {"https:x", false},                      {"https://", false},              {"https://:443/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // Every case must parse, so namesHost is judged on a real GUri rather than on parse failure.
    GUri* uri = g_uri_parse(c.address, G_URI_FLAGS_NONE, nullptr);
    ASSERT_NE(uri, nullptr);
    EXPECT_EQ(namesHost(uri), c.namesHost);
    // Releases each parse result so none is leaked across iterations.
    g_uri_unref(uri);
    // Hostless addresses must also be refused by checkedBackendAddress, with this exact message.
    if (!c.namesHost) {
      try {
        checkedBackendAddress(c.address);
        ADD_FAILURE() << "accepted";
      } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "SUPABASE_URL has no host");
      }
    }
  }
  // A null GUri counts as naming no host.
  EXPECT_FALSE(namesHost(nullptr));
}

// URL and key both empty, key empty, and URL empty.
TEST(SupabaseService, WithoutBuildValuesStaysOfflineWithItsOneDiagnostic) {
  for (const SupabaseConfig& config :
       {SupabaseConfig{}, SupabaseConfig{"https://project.example.co", ""},
        SupabaseConfig{"", "anon-key"}}) {
    SupabaseService service(config);
    ::testing::internal::CaptureStderr();
    runUntilComplete(service.init());
    // Calling init twice logs the diagnostic twice, one line per call, as the expected log shows.
    runUntilComplete(service.init());
    runUntilComplete(service.prewarm());  // nothing to warm: no request, no line
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "Supabase skipped: SUPABASE_URL/SUPABASE_ANON_KEY not provided.\n"
              "Supabase skipped: SUPABASE_URL/SUPABASE_ANON_KEY not provided.\n");
    // Without build values no client is created and the service stays uninitialized.
    EXPECT_FALSE(service.initialized());
    EXPECT_EQ(service.client(), nullptr);

    BackendAuthService auth(service);
    // An auth service over an offline service starts at the default snapshot.
    EXPECT_EQ(auth.current(), AuthStateSnapshot{});
    std::vector<AuthStateSnapshot> seen;
    int ends = 0;
    // The watch emits the default snapshot once and then completes at once; the third handler
    // counts completions.
    auto sub = auth.watch().subscribe(
        {[&](const AuthStateSnapshot& s) { seen.push_back(s); }, {}, [&] { ++ends; }});
    EXPECT_EQ(seen, std::vector<AuthStateSnapshot>{AuthStateSnapshot{}});
    EXPECT_EQ(ends, 1);
    // Signing out and deleting the account finish without throwing on an offline service.
    runUntilComplete(auth.signOut());
    runUntilComplete(auth.deleteAccount());
  }
}

TEST(SupabaseService, RefusesAnAddressThatIsNotHttps) {
  TempDir dir;
  // Plain http to a non-loopback host, with the session file in a TempDir.
  SupabaseService service(
      SupabaseConfig{"http://project.example.co", "anon-key", dir.file("auth_session.json")});
  // The address is checked in init, not in the constructor, and a refusal leaves the service
  // uninitialized.
  EXPECT_THROW(runUntilComplete(service.init()), std::invalid_argument);
  EXPECT_FALSE(service.initialized());
}

}  // namespace
}  // namespace kelvara
