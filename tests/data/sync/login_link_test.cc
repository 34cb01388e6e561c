#include "app/data/sync/login_link.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/support/fake_time.h"

namespace kelvara::testing {
namespace {

using std::chrono::minutes;

// A token whose payload is `claims` in URL-safe Base64 without padding.
std::string tokenWith(const std::string& claims, const std::string& parts = "h.%.s") {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(claims.data()), claims.size());
  std::string payload;
  for (const char* c = encoded; *c; ++c) {
    if (*c != '=') payload += *c == '+' ? '-' : *c == '/' ? '_' : *c;
  }
  g_free(encoded);
  std::string token = parts;
  token.replace(token.find('%'), 1, payload);
  return token;
}

TEST(LoginLinkTest, ClassifyByHostTokenStateAndFreshness) {
  const Instant now = utcInstant(2026, 3, 1, 12);
  const std::string good = "kelvara://login-callback#access_token=t&refresh_token=r&app_state=S1";
  struct Case {
    const char* name;
    std::string link;
    std::string stored;
    std::optional<Instant> issuedAt;
    LoginLinkTrust expected;
  };
  const Case cases[] = {
      {"29 minutes", good, "S1", now - minutes(29), LoginLinkTrust::verified},
      {"exactly 30 minutes", good, "S1", now - minutes(30), LoginLinkTrust::verified},
      {"31 minutes", good, "S1", now - minutes(31), LoginLinkTrust::unverified},
      {"issued in the future", good, "S1", now + minutes(90), LoginLinkTrust::verified},
      {"no issued-at", good, "S1", std::nullopt, LoginLinkTrust::unverified},
      {"empty stored state", good, "", now - minutes(1), LoginLinkTrust::unverified},
      {"other state", good, "S2", now - minutes(1), LoginLinkTrust::unverified},
      {"no app_state", "kelvara://login-callback#access_token=t", "S1", now - minutes(1),
       LoginLinkTrust::unverified},
      {"any scheme", "other://login-callback#access_token=t&app_state=S1", "S1", now, LoginLinkTrust::verified},
      {"host case", "kelvara://Login-Callback#access_token=t&app_state=S1", "S1", now, LoginLinkTrust::verified},
      {"other host with a token", "kelvara://open#access_token=t&app_state=S1", "S1", now, LoginLinkTrust::notLogin},
      {"login-callback without token", "kelvara://login-callback#refresh_token=r", "S1", now,
       LoginLinkTrust::notLogin},
      {"no fragment", "kelvara://login-callback?access_token=t", "S1", now, LoginLinkTrust::notLogin},
      {"fragment that does not decode", "kelvara://login-callback#access_token=t&x=%zz", "S1", now,
       LoginLinkTrust::notLogin},
      {"not a link", "login-callback access_token=t", "S1", now, LoginLinkTrust::notLogin},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classifyLoginLink(c.link, c.stored, c.issuedAt, now), c.expected) << c.name;
  }
}

TEST(LoginLinkTest, FragmentParamsDecodeLikeAQueryString) {
  EXPECT_EQ(_fragmentParams("kelvara://login-callback#a=1&b=x+y%2Bz&c=k=v&d&&e="),
            (LinkParams{{"a", "1"}, {"b", "x y+z"}, {"c", "k=v"}, {"d", ""}, {"e", ""}}));
  EXPECT_TRUE(_fragmentParams("kelvara://login-callback").empty());
  EXPECT_TRUE(_fragmentParams("kelvara://login-callback#a=%4").empty());
}

TEST(LoginLinkTest, AccountIsTheTokensEmailOnlyWhenEverythingDecodes) {
  struct Case {
    const char* name;
    std::string token;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"three parts", tokenWith(R"({"email":"ann@example.org","sub":"1"})"), "ann@example.org"},
      {"unpadded payload needing two", tokenWith(R"({"email":"a@b.c"})"), "a@b.c"},
      {"url-safe characters", tokenWith(R"({"email":"???>>>@x.org"})"), "???>>>@x.org"},
      {"two parts", tokenWith(R"({"email":"a@b.c"})", "h.%"), std::nullopt},
      {"four parts", tokenWith(R"({"email":"a@b.c"})", "h.%.s.x"), std::nullopt},
      {"not JSON", tokenWith("email"), std::nullopt},
      {"not an object", tokenWith(R"(["a@b.c"])"), std::nullopt},
      {"email not text", tokenWith(R"({"email":7})"), std::nullopt},
      {"no email", tokenWith(R"({"sub":"1"})"), std::nullopt},
      {"not UTF-8", tokenWith("{\"email\":\"\xff\"}"), std::nullopt},
      {"not Base64", "h.!!!.s", std::nullopt},
  };
  for (const auto& c : cases) {
    char* escaped = g_uri_escape_string(c.token.c_str(), nullptr, FALSE);
    const std::string link = std::string("kelvara://login-callback#access_token=") + escaped + "&type=magiclink";
    g_free(escaped);
    EXPECT_EQ(loginLinkAccount(link), c.expected) << c.name;
  }
  EXPECT_EQ(loginLinkAccount("kelvara://login-callback#refresh_token=r"), std::nullopt);
}

TEST(LoginLinkTest, WithoutLoginStateKeepsTheOtherPairsInOrderEncodedAgain) {
  struct Case {
    std::string link;
    std::string expected;
  };
  const Case cases[] = {
      {"kelvara://login-callback#access_token=a&app_state=S&refresh_token=r&type=magiclink",
       "kelvara://login-callback#access_token=a&refresh_token=r&type=magiclink"},
      {"kelvara://login-callback#app_state=S&x=a+b%26c&y=%C3%A9", "kelvara://login-callback#x=a%20b%26c&y=%C3%A9"},
      {"kelvara://login-callback#app_state=S", "kelvara://login-callback#"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(withoutLoginState(c.link), c.expected) << c.link;
    EXPECT_TRUE(_fragmentParams(withoutLoginState(c.link)).size() + 1 == _fragmentParams(c.link).size());
  }
}

TEST(LoginLinkTest, LoginStatesAreTwentyTwoUrlSafeCharactersThatDoNotRepeat) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string state = newLoginState();
    ASSERT_EQ(state.size(), 22u) << state;
    for (char c : state) {
      ASSERT_TRUE(g_ascii_isalnum(c) || c == '-' || c == '_') << state;
    }
    seen.insert(state);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(LoginLinkTest, IssuedAtIsKeptAsLocalTimeAndReadLeniently) {
  const Instant t = utcInstant(2026, 3, 1, 8, 5, 7) + std::chrono::microseconds(250);
  const std::string text = formatLocalIsoInstant(t);
  EXPECT_EQ(text.find('Z'), std::string::npos);
  EXPECT_EQ(text.find('+'), std::string::npos);
  EXPECT_EQ(parseLocalIsoInstant(text), t);
  EXPECT_EQ(parseLocalIsoInstant("2026-03-01 08:05"), localInstant(2026, 3, 1, 8, 5));
  EXPECT_EQ(parseLocalIsoInstant("2026-03-01T08:05:00Z"), utcInstant(2026, 3, 1, 8, 5));
  for (const char* bad : {"", "yesterday", "2026-03-01", "2026-13-01T00:00:00", "2026-03-01T08:05:00junk"}) {
    EXPECT_EQ(parseLocalIsoInstant(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace kelvara::testing
