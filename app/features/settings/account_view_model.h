#pragma once

#include <optional>
#include <string>

#include "app/data/local/profile_row.h"
#include "app/data/sync/auth_state_snapshot.h"

namespace kelvara {

enum class NicknameUpdateErrorKind;

// Which of the three forms the account rows take.
enum class AccountRowsKind { offline, signedOut, signedIn };

// The account rows of the Preferences screen's account group.
struct AccountRowsView {
  AccountRowsKind kind = AccountRowsKind::offline;
  std::string iconName;  // a symbolic icon of the icon theme
  std::string title;     // plain text: an e-mail address is never markup
  std::string subtitle;
  bool titleFits = false;  // the title shrinks to one line (signed out and in)
  std::optional<std::string> logInLabel;  // signed out and a web site is set
  std::optional<std::string> logOutLabel;  // signed in
  std::optional<std::string> deleteLabel;  // signed in

  bool operator==(const AccountRowsView&) const = default;
};

// No state yet counts as no backend and nobody signed in. `websiteUrl` empty: no log-in button.
AccountRowsView accountRowsView(const std::optional<AuthStateSnapshot>& auth, bool chinese,
                                const std::string& websiteUrl);

// The profile rows; enabled only while somebody is signed in.
struct ProfileRowsView {
  bool enabled = false;
  std::string nicknameTitle;
  std::string nickname;  // the profile's nickname, else "Anonymous"
  std::string countryTitle;
  std::string country;  // "Not set", else flag, two blanks, name
  std::string anonymityTitle;
  std::string anonymitySubtitle;
  bool anonymous = false;
  std::optional<std::string> logInNote;  // only while nobody is signed in

  bool operator==(const ProfileRowsView&) const = default;
};

// `countryName` is the country's name in the active language; empty or absent: the code is shown.
ProfileRowsView profileRowsView(bool signedIn, const std::optional<Profile>& profile, bool chinese,
                                const std::optional<std::string>& countryName);

// The font size of a one-line title of natural width `textWidth` at size 16 in `available`
// pixels (not finite or not positive: unbounded). Shrinks in proportion, never below 10.
double accountTitleFontSize(double textWidth, double available);

// The first-time set-up's nickname: the e-mail address up to its first "@", cut to the
// nickname's 20 UTF-16 units at a character, else "User".
std::string defaultNicknameFor(const std::optional<AuthUser>& user);

// The snack bar of a refused nickname.
std::string nicknameErrorMessage(NicknameUpdateErrorKind kind, bool chinese);

// The account section's other texts.
struct AccountTexts {
  std::string deleteTitle;
  std::string deleteWarning;
  std::string deleteConfirm;
  std::string deleted;
  std::string deleteFailed;
  std::string nicknameDialogTitle;
  std::string nicknameHint;
  std::string cancel;
  std::string save;
  std::string nicknameTaken;
  std::string countryPickerTitle;
};
AccountTexts accountTexts(bool chinese);

// The longest nickname the dialog's field takes, in characters.
inline constexpr int kNicknameFieldMaxChars = 20;  // GTK counts characters, the store UTF-16 units

}  // namespace kelvara
