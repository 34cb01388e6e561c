/*
 * Maps the account state, the profile and the language choice to plain structs of texts and flags
 * for the account group's rows, and holds the section's fixed wording in both languages. Each
 * function builds its result from its arguments alone, with no widgets and no stored state, so
 * equal inputs give equal views. accountTitleFontSize is the arithmetic behind the shrinking
 * title, and defaultNicknameFor derives a first nickname from the signed-in user's address.
 */
#include "app/features/settings/account_view_model.h"

#include <algorithm>
#include <cmath>

#include "app/base/utf8_text.h"
#include "app/data/repositories/profile_repository.h"
#include "app/l10n/country.h"

namespace kelvara {

namespace {
constexpr double kTitleSize = 16;
constexpr double kTitleFloor = 10;
}  // namespace

AccountRowsView accountRowsView(const std::optional<AuthStateSnapshot>& auth, bool chinese,
                                const std::string& websiteUrl) {
  const bool zh = chinese;
  AccountRowsView view;
  view.title = zh ? "账号与同步" : "Account & Sync";
  // A missing snapshot and an unconfigured backend both give the offline form, whose title stays
  // the fixed group name and never shrinks, since titleFits keeps its false default.
  if (!auth || !auth->configured) {
    view.kind = AccountRowsKind::offline;
    view.iconName = "network-offline-symbolic";
    view.subtitle = zh ? "未配置 Supabase，当前为本地离线模式" : "Supabase not configured — running in local offline mode";
    return view;
  }
  view.titleFits = true;
  if (!auth->user) {
    view.kind = AccountRowsKind::signedOut;
    view.iconName = "avatar-default-symbolic";
    view.subtitle = zh ? "未登录 · 同步关闭" : "Not logged in · sync disabled";
    if (!websiteUrl.empty()) view.logInLabel = zh ? "登录 / 注册" : "Log in / Sign up";
    return view;
  }
  view.kind = AccountRowsKind::signedIn;
  view.iconName = "security-high-symbolic";
  const auto& email = auth->user->email;
  // An address that is absent or empty falls back to the plain logged-in wording, so the title is
  // never blank.
  view.title = email && !email->empty() ? *email : (zh ? "已登录" : "Logged in");
  view.subtitle = zh ? "已登录 · 自动同步" : "Logged in · auto sync";
  view.logOutLabel = zh ? "退出登录" : "Log out";
  view.deleteLabel = zh ? "删除账号" : "Delete account";
  return view;
}

ProfileRowsView profileRowsView(bool signedIn, const std::optional<Profile>& profile, bool chinese,
                                const std::optional<std::string>& countryName) {
  const bool zh = chinese;
  ProfileRowsView view;
  view.enabled = signedIn;
  view.nicknameTitle = zh ? "昵称" : "Nickname";
  view.countryTitle = zh ? "国家 / 地区" : "Country / Region";
  view.anonymityTitle = zh ? "在排行榜匿名" : "Anonymous on leaderboard";
  view.anonymitySubtitle =
      zh ? "开启后，排行榜中你的昵称显示为「匿名用户」；你自己看到的行会带「(你)」标注"
         : "When on, your nickname appears as \"Anonymous\" on the leaderboard; your own row is marked with \"(you)\".";
  const std::string anonymous = zh ? "匿名" : "Anonymous";
  view.nickname = profile && !profile->nickname.empty() ? profile->nickname : anonymous;
  if (profile && profile->country && !profile->country->empty()) {
    const std::string& code = *profile->country;
    // Example: code "DE" with no name given shows "DE" as the name; a flag, when countryFlagEmoji
    // gives one, goes in front, two blanks apart.
    const std::string name = countryName && !countryName->empty() ? *countryName : code;
    const std::string flag = countryFlagEmoji(code);
    view.country = flag.empty() ? name : flag + "  " + name;
  } else {
    view.country = zh ? "未设置" : "Not set";
  }
  // The switch reads as on only while signed in, even if the stored profile says anonymous.
  view.anonymous = signedIn && profile && profile->anonymousInLeaderboard;
  if (!signedIn) view.logInNote = zh ? "登录后将同步并参与排行榜" : "Log in to sync and join the leaderboard";
  return view;
}

double accountTitleFontSize(double textWidth, double available) {
  // Text that fits, or a width that is zero, negative, infinite or NaN, keeps 16; a NaN text width
  // keeps 16 too, because the comparison is false.
  if (!std::isfinite(available) || available <= 0 || !(textWidth > available)) return kTitleSize;
  // The size scales with the ratio of room to need: 320 px of text in 240 px gives 240 × 16 / 320
  // = 12; 800 px in 240 px gives 4.8, raised to 10.
  return std::clamp(available * kTitleSize / textWidth, kTitleFloor, kTitleSize);
}

std::string defaultNicknameFor(const std::optional<AuthUser>& user) {
  if (!user || !user->email) return "User";
  const std::string& email = *user->email;
  // Without an "@", find gives npos and the whole address is kept.
  const std::string_view local = std::string_view(email).substr(0, email.find('@'));
  // The backend takes at most 20 UTF-16 units, so a long address is cut at a character.
  size_t bytes = 0, units = 0;
  while (bytes < local.size()) {
    const CodePoint cp = decodeCodePoint(local, bytes);
    // Code points above U+FFFF take a surrogate pair, two UTF-16 units. Example at the limit of
    // 20: nineteen ordinary characters then an emoji need 21 units, so the loop stops and keeps
    // the nineteen.
    const size_t width = cp.value > 0xFFFF ? 2 : 1;
    if (units + width > kNicknameMaxLength) break;
    units += width;
    bytes += cp.length;
  }
  // An address starting with "@" leaves nothing and also gets "User".
  return bytes == 0 ? "User" : std::string(local.substr(0, bytes));
}

std::string nicknameErrorMessage(NicknameUpdateErrorKind kind, bool chinese) {
  switch (kind) {
    case NicknameUpdateErrorKind::tooLong:
      return chinese ? "昵称最多 20 个字符" : "Nickname must be at most 20 characters.";
    case NicknameUpdateErrorKind::notSignedIn:
      return chinese ? "请先登录" : "Please log in first";
    case NicknameUpdateErrorKind::empty:
    case NicknameUpdateErrorKind::blank:
      break;
  }
  return chinese ? "匿名" : "Anonymous";
}

AccountTexts accountTexts(bool chinese) {
  if (chinese) {
    return {"删除账号",
            "这会永久删除你的账号，以及此设备和云端的所有任务、番茄记录和设置。此操作无法撤销。",
            "删除账号",
            "账号已删除",
            "账号删除失败，请检查网络后重试。",
            "设置昵称",
            "展示在排行榜上",
            "取消",
            "保存",
            "这个昵称已经被占用,换一个吧",
            "国家 / 地区"};
  }
  return {"Delete account",
          "This permanently deletes your account and all its tasks, pomodoro history and settings, on this device "
          "and in the cloud. This can't be undone.",
          "Delete account",
          "Your account has been deleted",
          "Couldn't delete your account. Check your connection and try again.",
          "Set nickname",
          "Shown on the leaderboard",
          "Cancel",
          "Save",
          "This nickname is taken. Try another.",
          "Country / Region"};
}

}  // namespace kelvara
