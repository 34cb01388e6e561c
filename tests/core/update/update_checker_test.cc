/*
 * Tests UpdateChecker against the loopback ManifestServer. They check which replies give an
 * UpdateRecord and which give none, and what single stderr line, starting "Update check skipped:
 * ", a refused check writes. The fixture's check() builds a checker aimed at the https server and
 * trusting its certificate, runs the check to completion, and keeps the captured stderr in `line`.
 * The cases cover status codes, body encodings and shapes, the time limit, non-https or hostless
 * addresses, untrusted certificates, the 64 KiB limit and redirects. AvailableUpdate then checks
 * that the provider asks once per container and never in demo mode.
 */
#include "app/core/update/update_checker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "app/base/run_loop.h"
#include "app/base/providers/provider_container.h"
#include "app/core/update/available_update_provider.h"
#include "tests/core/update/manifest_server.h"

namespace kelvara {
namespace {

using namespace std::chrono_literals;

// Build 8, one above the default current build of "7", with display "1.1.0" and one English note.
constexpr const char* kNewer = R"({"buildNumber": 8, "display": "1.1.0", "notes": {"en": "Faster sync"}})";

class UpdateCheck : public ::testing::Test {
 protected:
  // The check's result; `line` gets what it wrote to the diagnostics.
  std::optional<UpdateRecord> check(std::string build = "7", std::chrono::milliseconds limit = 5000ms) {
    // A fresh checker per call, so each check starts with no state left from an earlier one.
    const UpdateChecker checker(server.baseUrl(), std::move(build), limit, testing::ManifestServer::trustedCertificates());
    ::testing::internal::CaptureStderr();
    auto result = runUntilComplete(checker.check());
    line = ::testing::internal::GetCapturedStderr();
    return result;
  }
  // What two checks of a refused address write: its line once.
  std::string linesOfTwoRefusedChecks(const std::string& address) {
    // One checker checked twice, with stderr captured across both checks. A caller comparing the
    // result with a single line therefore proves the line is written only once.
    const UpdateChecker checker(address, "7");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runUntilComplete(checker.check()), std::nullopt);
    EXPECT_EQ(runUntilComplete(checker.check()), std::nullopt);
    return ::testing::internal::GetCapturedStderr();
  }

  // An https server for the whole fixture, answering 404 "text/plain" until a test sets a reply.
  testing::ManifestServer server;
  std::string line;
};

TEST_F(UpdateCheck, ANewerBuildIsTheRecordAndTheSameBuildNone) {
  server.reply(200, "application/json", kNewer);
  EXPECT_EQ(check("7"), (UpdateRecord{8, "1.1.0", {{"en", "Faster sync"}}}));
  // Build "8" equals the manifest's build, and only a strictly newer build is a record.
  EXPECT_EQ(check("8"), std::nullopt);
  EXPECT_EQ(line, "");
  // A plain GET of the manifest, nothing added.
  EXPECT_EQ(server.requests, (std::vector<std::string>{"GET /latest/manifest.json", "GET /latest/manifest.json"}));
}

// One reply served to a single check and the outcome expected from it.
struct ReplyCase {
  const char* name;
  unsigned status;
  const char* contentType;
  std::string body;
  std::optional<std::string> display;  // of the record found
  const char* line;                    // what the diagnostic line holds; "" for none
};

class UpdateCheckReplies : public UpdateCheck, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(UpdateCheckReplies, EndInTheRecordOrNone) {
  const ReplyCase& c = GetParam();
  server.reply(c.status, c.contentType, c.body);
  const auto found = check();
  // Only the display field is compared, which is enough to tell found records apart.
  EXPECT_EQ(found ? std::optional<std::string>(found->display) : std::nullopt, c.display);
  if (std::string(c.line).empty()) {
    EXPECT_EQ(line, "");
  } else {
    // rfind with position 0 matches only at the start, so this checks that the line begins with
    // the prefix.
    EXPECT_EQ(line.rfind("Update check skipped: ", 0), 0u) << line;
    EXPECT_NE(line.find(c.line), std::string::npos) << line;
    EXPECT_EQ(line.back(), '\n');
  }
}

// Error statuses and a manifest of the wrong schema are silent, while a parse failure, a
// non-object and an unknown charset are logged. Without a declared charset, JSON is read as UTF-8
// but text/plain as Latin-1, so the two UTF-8 bytes of é become "Ã©". A declared Latin-1 body has
// its single byte 0xE9 read as é.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateCheckReplies,
    ::testing::Values(
        ReplyCase{"NotFound", 404, "application/json", kNewer, std::nullopt, ""},
        ReplyCase{"ServerError", 500, "text/plain", "oops", std::nullopt, ""},
        ReplyCase{"MalformedJson", 200, "application/json", R"({"buildNumber": 8,)", std::nullopt, "parse"},
        ReplyCase{"JsonArray", 200, "application/json", "[8]", std::nullopt, "not a JSON object"},
        ReplyCase{"UnusableManifestIsSilent", 200, "application/json", R"({"buildNumber": "8", "display": "x"})",
                  std::nullopt, ""},
        ReplyCase{"Latin1Declared", 200, "application/json; charset=ISO-8859-1",
                  "{\"buildNumber\": 8, \"display\": \"Caf\xe9\"}", "Caf\u00e9", ""},
        ReplyCase{"Utf8UndeclaredJson", 200, "application/json", "{\"buildNumber\": 8, \"display\": \"Caf\u00e9\"}",
                  "Caf\u00e9", ""},
        ReplyCase{"Utf8Declared", 200, "text/plain; charset=utf-8", "{\"buildNumber\": 8, \"display\": \"\u7248\"}",
                  "\u7248", ""},
        // Not JSON and no character set: Latin-1, so UTF-8 bytes read as two characters each.
        ReplyCase{"OtherTypeReadAsLatin1", 200, "text/plain", "{\"buildNumber\": 8, \"display\": \"Caf\u00e9\"}",
                  "Caf\u00c3\u00a9", ""},
        ReplyCase{"UnknownCharset", 200, "application/json; charset=x-no-such-set", kNewer, std::nullopt,
                  "x-no-such-set"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateCheck, AReplySlowerThanTheLimitIsATimeOut) {
  server.reply(200, "application/json", kNewer);
  // The server pauses the request, so only the 200 ms limit can end the check.
  server.hold = true;  // the host never answers in time
  EXPECT_EQ(check("7", 200ms), std::nullopt);
  EXPECT_NE(line.find("Update check skipped: timed out after 200 ms"), std::string::npos) << line;
}

TEST_F(UpdateCheck, NoBuildNumberOrNoHostAsksNothing) {
  server.reply(200, "application/json", kNewer);
  // Zero, empty, non-digit, fractional and space-led build numbers all stop the check before any
  // request is made.
  for (const char* build : {"0", "", "abc", "7.5", " 7"}) {
    EXPECT_EQ(check(build), std::nullopt) << build;
  }
  // With an empty address nothing is asked. This check is not captured, so `line` still holds
  // stderr from the last fixture check.
  const UpdateChecker hostless("", "7");
  EXPECT_EQ(runUntilComplete(hostless.check()), std::nullopt);
  EXPECT_TRUE(server.requests.empty());
  EXPECT_EQ(line, "");
}

TEST_F(UpdateCheck, ANetworkFailureIsTheLine) {
  // Port 1 on the loopback address, where the connection is expected to fail and only the prefix
  // is checked.
  const UpdateChecker closed("https://127.0.0.1:1", "7", 5000ms);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(runUntilComplete(closed.check()), std::nullopt);
  line = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(line.rfind("Update check skipped: ", 0), 0u) << line;
}

// Only https is spoken: an address of another scheme asks nothing and says why, once.
TEST_F(UpdateCheck, AnAddressThatIsNotHttpsAsksNothingAndSaysSoOnce) {
  // A plain http server with a usable reply. Its empty request log at the end shows that the
  // address was refused before any request.
  testing::ManifestServer plain(testing::ManifestServer::Scheme::http);
  plain.reply(200, "application/json", kNewer);
  for (const std::string& address : {plain.baseUrl(), std::string("ftp://127.0.0.1:21"), std::string("127.0.0.1")}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(linesOfTwoRefusedChecks(address), "Update check skipped: the downloads address is not an https address\n");
  }
  EXPECT_TRUE(plain.requests.empty());
}

// An https address must name a host: the forms below parse as https with none (or an empty
// one), and asking them would make no request at all.
TEST_F(UpdateCheck, AnHttpsAddressWithoutAHostAsksNothingAndSaysSoOnce) {
  for (const char* address : {"https:/downloads.example.org", "https:///x", "https:x", "https://", "HTTPS://"}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(linesOfTwoRefusedChecks(address), "Update check skipped: the downloads address has no host\n");
  }
  // One that names its host is asked, below a path of its own too.
  server.reply(200, "application/json", kNewer);
  // The address's own path is kept, and the manifest path is added below it.
  const UpdateChecker below(server.baseUrl() + "/kelvara", "7", 5000ms, testing::ManifestServer::trustedCertificates());
  EXPECT_EQ(runUntilComplete(below.check())->display, "1.1.0");
  EXPECT_EQ(server.requests, std::vector<std::string>{"GET /kelvara/latest/manifest.json"});
}

// A certificate the system does not trust is no https answer.
TEST_F(UpdateCheck, AnUntrustedCertificateIsTheLine) {
  server.reply(200, "application/json", kNewer);
  // No certificate file is given, so the loopback certificate does not verify and the check fails
  // at the connection.
  const UpdateChecker checker(server.baseUrl(), "7");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(runUntilComplete(checker.check()), std::nullopt);
  line = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(line.rfind("Update check skipped: ", 0), 0u) << line;
}

// The body is read up to 64 KiB; a manifest beyond it is refused.
TEST_F(UpdateCheck, AManifestOver64KiBIsRefused) {
  const std::string head = R"({"buildNumber": 8, "display": "1.1.0", "notes": {"en": ")";
  const std::string tail = "\"}}";
  // Builds a valid manifest of exactly `size` bytes by padding the English note with 'x'.
  auto manifestOf = [&](size_t size) { return head + std::string(size - head.size() - tail.size(), 'x') + tail; };
  struct Case {
    size_t size;
    bool found;
  };
  // The limit is inclusive: exactly 65536 bytes is read, and one more byte is refused.
  const Case cases[] = {{65536, true}, {65537, false}, {200000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    server.reply(200, "application/json", manifestOf(c.size));
    const auto found = check();
    EXPECT_EQ(found.has_value(), c.found);
    if (c.found) {
      EXPECT_EQ(line, "");
    } else {
      EXPECT_EQ(line, "Update check skipped: the manifest is larger than 64 KiB\n");
    }
  }
}

// Redirects are followed to https addresses only.
TEST_F(UpdateCheck, RedirectsDoNotLeaveHttps) {
  testing::ManifestServer plain(testing::ManifestServer::Scheme::http);
  plain.reply(200, "application/json", kNewer);
  testing::ManifestServer secure;
  secure.reply(200, "application/json", kNewer);
  struct Case {
    unsigned status;
    std::string location;
    std::optional<std::string> display;
    const char* line;
  };
  // A 302 to the secure server is followed. A 301 to the relative "/elsewhere" returns to this
  // server and gets the same 301 each time. The 308 and the 303 point at http addresses and are
  // refused without being requested.
  const Case cases[] = {
      {302, secure.baseUrl() + "/latest/manifest.json", "1.1.0", ""},
      {301, "/elsewhere", std::nullopt, ""},  // the same server: its 301 again, and again
      {308, plain.baseUrl() + "/latest/manifest.json", std::nullopt,
       "Update check skipped: redirected to an address that is not https\n"},
      {303, "http://127.0.0.1:1/", std::nullopt, "Update check skipped: redirected to an address that is not https\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    server.location = c.location;
    server.reply(c.status, "text/plain", "moved");
    // Cleared each case, so the count of 21 is this case alone: the first request plus 20 followed
    // redirects.
    server.requests.clear();
    // Twenty-one TLS handshakes take a while on a loaded machine: a limit well beyond them.
    const auto found = check("7", 120000ms);
    EXPECT_EQ(found ? std::optional<std::string>(found->display) : std::nullopt, c.display);
    if (c.status == 301) {
      EXPECT_EQ(line, "Update check skipped: too many redirects\n");
      EXPECT_EQ(server.requests.size(), 21u);
    } else {
      EXPECT_EQ(line, c.line);
    }
  }
  // Across all four cases the secure server is asked exactly once, by the 302 case, and the plain
  // server is never asked.
  EXPECT_EQ(secure.requests, std::vector<std::string>{"GET /latest/manifest.json"});
  EXPECT_TRUE(plain.requests.empty());
}

// Every hop must name a host, as the first address must.
TEST_F(UpdateCheck, ARedirectToAnAddressWithoutAHostIsRefused) {
  // Each location parses as https but has no host or an empty one. The request log shows that only
  // the first request was made.
  for (const char* location : {"https:/downloads.example.org", "https:///x", "https:x", "https://"}) {
    SCOPED_TRACE(location);
    server.location = location;
    server.reply(302, "text/plain", "moved");
    server.requests.clear();
    EXPECT_EQ(check(), std::nullopt);
    EXPECT_EQ(line, "Update check skipped: redirected to an address without a host\n");
    EXPECT_EQ(server.requests, std::vector<std::string>{"GET /latest/manifest.json"});
  }
}

// The provider: one check per run, none in demo mode.
class AvailableUpdate : public UpdateCheck {
 protected:
  std::optional<UpdateRecord> read(ProviderContainer& container) {
    // Waits on the provider's future, so the check it starts runs to its end.
    return runUntilComplete(container.future(availableUpdateProvider));
  }
  std::vector<Override> overrides() {
    // Swaps the real checker for one aimed at the loopback server and trusting its certificate,
    // with the normal time limit.
    return {updateCheckerProvider.overrideWithValue(
        std::shared_ptr<const UpdateChecker>(std::make_shared<UpdateChecker>(
            server.baseUrl(), "7", UpdateChecker::kTimeLimit, testing::ManifestServer::trustedCertificates())))};
  }
  // Both variables are unset again here as well, so one left set by a failed test cannot reach the
  // next test.
  void TearDown() override {
    unsetenv("KVR_SEED_DEMO");
    unsetenv("seed");
  }
};

TEST_F(AvailableUpdate, TheFirstReadChecksOnceForTheRun) {
  server.reply(200, "application/json", kNewer);
  ProviderContainer container(overrides());
  // Building the container asks nothing; the first read starts the check.
  EXPECT_TRUE(server.requests.empty());
  EXPECT_EQ(read(container)->display, "1.1.0");
  EXPECT_EQ(read(container)->display, "1.1.0");
  // The second read is served from the same result, so only one request was made.
  EXPECT_EQ(server.requests.size(), 1u);
}

TEST_F(AvailableUpdate, DemoModeNeverAsks) {
  server.reply(200, "application/json", kNewer);
  // Each variable is set to "1" on its own, and with a fresh container each time, so each one is
  // shown to stop the check.
  for (const char* variable : {"KVR_SEED_DEMO", "seed"}) {
    setenv(variable, "1", 1);
    ProviderContainer container(overrides());
    EXPECT_EQ(read(container), std::nullopt) << variable;
    unsetenv(variable);
  }
  EXPECT_TRUE(server.requests.empty());
}

}  // namespace
}  // namespace kelvara
