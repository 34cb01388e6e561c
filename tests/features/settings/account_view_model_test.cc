/*
 * Checks the pure functions behind the account group: the account rows, the profile rows, the
 * title's font size, the default nickname and the nickname error messages, each driven by a table
 * of cases in English and Chinese. No widgets are involved; the helpers build signed-in snapshots
 * and profiles for one fixed user id.
 */
#include "app/features/settings/account_view_model.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/data/repositories/profile_repository.h"

namespace kelvara {
namespace {

// The first flag is true; the cases show that false there gives the offline rows even when a user
// is present.
AuthStateSnapshot signedIn(std::optional<std::string> email) {
  return AuthStateSnapshot{true, AuthUser{"u1", std::move(email)}};
}

// A profile of the same user id that signedIn uses, with only the shown fields set.
Profile profileWith(std::string nickname, std::optional<std::string> country, bool anonymous) {
  Profile p;
  p.userId = "u1";
  p.nickname = std::move(nickname);
  p.country = std::move(country);
  p.anonymousInLeaderboard = anonymous;
  return p;
}

TEST(AccountRows, FollowTheAccountState) {
  struct Case {
    std::optional<AuthStateSnapshot> auth;
    bool chinese;
    std::string site;
    AccountRowsKind kind;
    std::string title, subtitle;
    std::optional<std::string> logIn, logOut, remove;
  };
  const std::string site = "https://kelvara.example";
  // No snapshot or a false first flag give the offline rows; an empty site drops the log-in label;
  // a signed-in user with no address or an empty one is titled "Logged in"; an address with tags
  // is used as the title unchanged.
  const Case cases[] = {
      {std::nullopt, false, site, AccountRowsKind::offline, "Account & Sync",
       "Supabase not configured — running in local offline mode", {}, {}, {}},
      {AuthStateSnapshot{false, AuthUser{"u1", "a@b.c"}}, true, site, AccountRowsKind::offline, "账号与同步",
       "未配置 Supabase，当前为本地离线模式", {}, {}, {}},
      {AuthStateSnapshot{true, std::nullopt}, false, site, AccountRowsKind::signedOut, "Account & Sync",
       "Not logged in · sync disabled", "Log in / Sign up", {}, {}},
      {AuthStateSnapshot{true, std::nullopt}, false, "", AccountRowsKind::signedOut, "Account & Sync",
       "Not logged in · sync disabled", {}, {}, {}},
      {AuthStateSnapshot{true, std::nullopt}, true, site, AccountRowsKind::signedOut, "账号与同步", "未登录 · 同步关闭",
       "登录 / 注册", {}, {}},
      {signedIn("<b>ann</b>@example.com"), false, "", AccountRowsKind::signedIn, "<b>ann</b>@example.com",
       "Logged in · auto sync", {}, "Log out", "Delete account"},
      {signedIn(std::nullopt), false, site, AccountRowsKind::signedIn, "Logged in", "Logged in · auto sync", {},
       "Log out", "Delete account"},
      {signedIn(""), true, site, AccountRowsKind::signedIn, "已登录", "已登录 · 自动同步", {}, "退出登录", "删除账号"},
  };
  for (const Case& c : cases) {
    const AccountRowsView view = accountRowsView(c.auth, c.chinese, c.site);
    SCOPED_TRACE(c.subtitle + " / " + c.title);
    EXPECT_EQ(view.kind, c.kind);
    EXPECT_EQ(view.title, c.title);
    EXPECT_EQ(view.subtitle, c.subtitle);
    EXPECT_EQ(view.logInLabel, c.logIn);
    EXPECT_EQ(view.logOutLabel, c.logOut);
    EXPECT_EQ(view.deleteLabel, c.remove);
    // Only the offline title is not fitted to the width; the others may shrink.
    EXPECT_EQ(view.titleFits, c.kind != AccountRowsKind::offline);
    // Every kind of rows has an icon.
    EXPECT_FALSE(view.iconName.empty());
  }
}

TEST(ProfileRows, ShowTheProfileOnlyWhileSignedIn) {
  struct Case {
    bool signedIn;
    std::optional<Profile> profile;
    bool chinese;
    std::optional<std::string> countryName;
    std::string nickname, country;
    bool anonymous;
    bool note;
  };
  // Signed out, a stored profile still shows placeholders and no flag; a lowercase code still gets
  // a flag and the given name; a code with no name shows the flag and the code; "419" shows the
  // bare code.
  const Case cases[] = {
      {false, std::nullopt, false, std::nullopt, "Anonymous", "Not set", false, true},
      {false, profileWith("Ann", "DE", true), false, "Germany", "Ann", "🇩🇪  Germany", false, true},
      {true, std::nullopt, true, std::nullopt, "匿名", "未设置", false, false},
      {true, profileWith("", std::nullopt, true), false, std::nullopt, "Anonymous", "Not set", true, false},
      {true, profileWith("Ann", "cn", false), true, "中国", "Ann", "🇨🇳  中国", false, false},
      {true, profileWith("Ann", "XK", false), false, std::nullopt, "Ann", "🇽🇰  XK", false, false},
      {true, profileWith("Ann", "419", false), false, std::nullopt, "Ann", "419", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nickname + " " + c.country);
    const ProfileRowsView view = profileRowsView(c.signedIn, c.profile, c.chinese, c.countryName);
    // The rows are enabled exactly when the user is signed in.
    EXPECT_EQ(view.enabled, c.signedIn);
    EXPECT_EQ(view.nickname, c.nickname);
    EXPECT_EQ(view.country, c.country);
    EXPECT_EQ(view.anonymous, c.anonymous);
    // The log-in note appears only while signed out.
    EXPECT_EQ(view.logInNote.has_value(), c.note);
  }
  EXPECT_EQ(*profileRowsView(false, std::nullopt, true, {}).logInNote, "登录后将同步并参与排行榜");
  EXPECT_EQ(*profileRowsView(false, std::nullopt, false, {}).logInNote, "Log in to sync and join the leaderboard");
}

TEST(AccountTitle, ShrinksToFitBetweenTenAndSixteen) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double textWidth, available, size;
  };
  // Text that fits keeps 16; 400 in 300 gives 16 × 300 / 400 = 12; 1000 in 300 would give 4.8 and
  // stops at 10; infinite, zero, negative and NaN widths keep 16.
  const Case cases[] = {
      {100, 200, 16}, {200, 200, 16}, {400, 300, 12}, {1000, 300, 10}, {1000, inf, 16}, {1000, 0, 16}, {1000, -5, 16},
      {1000, std::numeric_limits<double>::quiet_NaN(), 16},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(accountTitleFontSize(c.textWidth, c.available), c.size)
      << c.textWidth << " in " << c.available;
}

TEST(AccountDefaults, NicknameFromTheAddressAndErrorMessages) {
  EXPECT_EQ(defaultNicknameFor(AuthUser{"u", "ann.lee@example.com"}), "ann.lee");
  // Only the part before the first "@" is used.
  EXPECT_EQ(defaultNicknameFor(AuthUser{"u", "a@b@c"}), "a");
  // An empty part before the "@" falls back to "User".
  EXPECT_EQ(defaultNicknameFor(AuthUser{"u", "@example.com"}), "User");
  EXPECT_EQ(defaultNicknameFor(AuthUser{"u", "noat"}), "noat");
  EXPECT_EQ(defaultNicknameFor(AuthUser{"u", std::nullopt}), "User");
  // Cut to the nickname's 20 UTF-16 units, never inside a character.
  EXPECT_EQ(defaultNicknameFor(AuthUser{"u", "abcdefghijklmnopqrstuvwxyz@example.com"}), "abcdefghijklmnopqrst");
  // The emoji takes two UTF-16 units: 19 letters plus 2 would be 21, so the cut falls before it
  // and drops the trailing letter too.
  EXPECT_EQ(defaultNicknameFor(AuthUser{"u", "abcdefghijklmnopqrs😀x@e.com"}), "abcdefghijklmnopqrs");
  EXPECT_EQ(defaultNicknameFor(AuthUser{"u", "张三@e.com"}), "张三");
  EXPECT_EQ(defaultNicknameFor(std::nullopt), "User");

  using K = NicknameUpdateErrorKind;
  struct Case {
    K kind;
    std::string en, zh;
  };
  // Empty and blank nicknames both map to the placeholder text rather than to an error sentence.
  const Case cases[] = {{K::empty, "Anonymous", "匿名"},
                        {K::blank, "Anonymous", "匿名"},
                        {K::tooLong, "Nickname must be at most 20 characters.", "昵称最多 20 个字符"},
                        {K::notSignedIn, "Please log in first", "请先登录"}};
  for (const Case& c : cases) {
    EXPECT_EQ(nicknameErrorMessage(c.kind, false), c.en);
    EXPECT_EQ(nicknameErrorMessage(c.kind, true), c.zh);
  }
}

}  // namespace
}  // namespace kelvara
