/*
 * Drives the account group of the settings screen in the test window: the account rows, the
 * profile rows, the nickname dialog, the country picker and account deletion, all against the
 * fixture's fake auth service. AccountSectionTest can swap in RecordingSyncService through
 * useRecordingSync, which adds a provider override and restarts the screens so the section reads
 * it; tests then wait on the UI and read its counters. RefusingAuth wraps the fixture's fake auth
 * and changes only deletion, so a refused deletion can be checked against an otherwise normal
 * signed-in state. Most tests pick the language, sign in, open the screen and the group, then wait
 * for the profile row before acting.
 */
#include "app/features/settings/account_section.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>

#include <memory>
#include <string>
#include <vector>

#include "app/data/repositories/profile_repository.h"
#include "app/data/repositories/repository_providers.h"
#include "app/data/sync/signed_out_auth_service.h"
#include "app/data/sync/sync_providers.h"
#include "app/data/sync/sync_service.h"
#include "app/features/settings/account_title.h"
#include "app/features/settings/settings_screen.h"
#include "app/data/repositories/locale_providers.h"
#include "tests/features/settings/account_screen_test.h"

namespace kelvara::testing {
namespace {

// Counts the profile calls of the section; uploads say "ok" unless told otherwise.
class RecordingSyncService final : public SyncService {
 public:
  // Sync and status only return empty statuses; the tests count the profile pull and push alone.
  Task<SyncStatus> syncNow() override { co_return SyncStatus{}; }
  Task<SyncStatus> status() override { co_return SyncStatus{}; }
  // The call is counted before the failure is thrown, so a failed pull still shows up in pulls.
  Task<void> pullProfile() override {
    ++pulls;
    if (failPull) throw std::runtime_error("offline");
    co_return;
  }
  // Tests set pushOutcome before a save to choose what the section hears back, for example
  // takenConflict for a refused nickname.
  Task<ProfilePushOutcome> pushProfile() override {
    ++pushes;
    co_return pushOutcome;
  }
  int pulls = 0;
  int pushes = 0;
  bool failPull = false;
  ProfilePushOutcome pushOutcome = ProfilePushOutcome::ok;
};

// The fake account whose backend refuses to delete it.
class RefusingAuth final : public AuthService {
 public:
  // Shares the fixture's fake, so signing in through the fixture's auth is seen here through
  // current and watch.
  explicit RefusingAuth(std::shared_ptr<FakeAuthService> inner) : _inner(std::move(inner)) {}
  AuthStateSnapshot current() const override { return _inner->current(); }
  ValueStream<AuthStateSnapshot> watch() const override { return _inner->watch(); }
  Task<void> signOut() override { return _inner->signOut(); }
  // Only deletion fails; state, watching and sign-out go straight to the inner fake.
  Task<void> deleteAccount() override { throw std::runtime_error("refused"); }

 private:
  std::shared_ptr<FakeAuthService> _inner;
};

class AccountSectionTest : public AccountScreenTest {
 public:
  // The override only takes effect once restartScreens rebuilds the screens, so this must run
  // before openScreen; a replaced account set beforehand is picked up by the same restart.
  void useRecordingSync() {
    extraOverrides.push_back(syncServiceProvider.overrideWithValue(std::static_pointer_cast<SyncService>(sync)));
    restartScreens();
  }

  // The container gets this pointer through the override; the test keeps its own copy to read and
  // set the counters.
  std::shared_ptr<RecordingSyncService> sync = std::make_shared<RecordingSyncService>();
};

TEST_F(AccountSectionTest, TheSetUpRunsOncePerUserPerScreenWithTheGroupClosed) {
  useRecordingSync();
  // The set-up goes on after a failed pull, so the profile row is still created and the pull is
  // still counted.
  sync->failPull = true;  // logged and skipped
  english();
  auth->signIn("u1", "ann.lee@example.com");
  openScreen();
  // The group is never opened in this test, so the row shows that the set-up does not wait for it.
  ASSERT_TRUE(waitUntil([&] { return run(profiles().find("u1")).has_value(); }));
  // The default nickname is the part of the address before the "@".
  EXPECT_EQ(run(profiles().find("u1"))->nickname, "ann.lee");
  EXPECT_FALSE(find<Gtk::Button>("settings-group-account-header") == nullptr);
  EXPECT_EQ(sync->pulls, 1);
  // Changes of the rows build again, but the set-up stays done for this user.
  run(profiles().updateAnonymousInLeaderboard("u1", true));
  settle();
  // Toggling the flag rebuilds the rows but must not run the set-up again for the same user.
  EXPECT_EQ(sync->pulls, 1);

  // A user with no address gets "User", and the new user gets a set-up of their own: a second
  // pull.
  auth->signIn("u2", std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return run(profiles().find("u2")).has_value(); }));
  EXPECT_EQ(run(profiles().find("u2"))->nickname, "User");
  EXPECT_EQ(sync->pulls, 2);

  // Popping and reopening the screen makes a new section, which runs the set-up again for the same
  // user: a third pull.
  navigator().pop();
  settle();
  openScreen();
  ASSERT_TRUE(waitUntil([&] { return sync->pulls == 3; }));
}

TEST_F(AccountSectionTest, TheSwitchStoresAndPushesAndDeletionAsksFirst) {
  useRecordingSync();
  english();
  // A second user's row, to show later that deletion removes only the signed-in user's profile.
  run(profiles().ensure("other", "Bob"));
  auth->signIn("u1", "ann@example.com");
  openScreen();
  openAccountGroup();
  ASSERT_TRUE(waitUntil([&] { return run(profiles().find("u1")).has_value(); }));
  settle();

  // Taken after the set-up has settled, since the set-up may push too; the switch must add exactly
  // one push.
  const int pushesBefore = sync->pushes;
  // Turning the switch both stores the flag locally and pushes the profile once.
  find<Gtk::Switch>("profile-anonymity-switch")->set_active(true);
  ASSERT_TRUE(waitUntil([&] { return run(profiles().find("u1"))->anonymousInLeaderboard; }));
  ASSERT_TRUE(waitUntil([&] { return sync->pushes == pushesBefore + 1; }));

  // Cancelled: nothing goes.
  click(*find<Gtk::Button>("account-delete"));
  // Deletion asks first: the dialog's Cancel button must appear before anything is removed.
  ASSERT_TRUE(waitUntil([&] { return findButton("Cancel") != nullptr; }));
  click(*findButton("Cancel"));
  settle();
  EXPECT_TRUE(run(profiles().find("u1")).has_value());
  EXPECT_TRUE(auth->current().user.has_value());

  // Confirmed: that user's rows go, the other user's and the settings stay, and it says so.
  changeSettings([](AppSettings s) {
    s.use12HourFormat = true;
    return s;
  });
  click(*find<Gtk::Button>("account-delete"));
  ASSERT_TRUE(waitUntil([&] { return findLabel("This permanently deletes your account and all its tasks, pomodoro history and settings, on this device and in the cloud. This can't be undone.") != nullptr; }));
  // Null unless exactly one "Delete account" button is found, so the assert fails if the dialog's
  // button cannot be told apart.
  Gtk::Button* confirm = confirmDeletionButton();
  ASSERT_NE(confirm, nullptr);
  click(*confirm);
  ASSERT_TRUE(waitUntil([&] { return messageBar().showing() && messageBar().text() == "Your account has been deleted"; }));
  EXPECT_FALSE(run(profiles().find("u1")).has_value());
  EXPECT_TRUE(run(profiles().find("other")).has_value());
  // key reads the stored setting back as text, so the flag set above reads "true".
  EXPECT_EQ(key("use12HourFormat"), std::optional<std::string>("true"));
  EXPECT_FALSE(auth->current().user.has_value());
  // The busy layer shown while deleting must go away once the deletion has finished.
  ASSERT_TRUE(waitUntil([&] { return findByName("account-deleting-layer") == nullptr; }));
  ASSERT_TRUE(waitUntil([&] { return !shown("account-log-out"); }));
}

TEST_F(AccountSectionTest, OfflineShowsOnlyTheOfflineRowAndDisabledProfileRows) {
  // A signed-out service gives the offline rows; it only reaches the section after restartScreens.
  account = std::make_shared<SignedOutAuthService>();
  restartScreens();
  english();
  openScreen();
  openAccountGroup();
  EXPECT_EQ(texts("account-row"),
            (std::vector<std::string>{"Account & Sync", "Supabase not configured — running in local offline mode"}));
  EXPECT_FALSE(shown("account-log-in"));
  EXPECT_FALSE(shown("account-log-out"));
  EXPECT_FALSE(shown("account-delete"));
  EXPECT_EQ(texts("profile-nickname"), (std::vector<std::string>{"Nickname", "Anonymous"}));
  EXPECT_EQ(texts("profile-country"), (std::vector<std::string>{"Country / Region", "Not set"}));
  EXPECT_FALSE(find<Gtk::Switch>("profile-anonymity-switch")->get_active());
  // The profile rows are shown but not sensitive while offline.
  for (const char* row : {"profile-nickname", "profile-country", "profile-anonymity"})
    EXPECT_FALSE(findByName(row)->is_sensitive()) << row;
  EXPECT_EQ(texts("profile-log-in-note"), (std::vector<std::string>{"Log in to sync and join the leaderboard"}));
  screenshot("account_offline");
}

TEST_F(AccountSectionTest, RowsFollowSignInAndSignOutWithoutAWebSiteButton) {
  english();
  openScreen();
  openAccountGroup();
  // Configured and signed out; this build has no web site address, so no log-in button.
  EXPECT_EQ(texts("account-row"), (std::vector<std::string>{"Account & Sync", "Not logged in · sync disabled"}));
  EXPECT_FALSE(shown("account-log-in"));
  EXPECT_TRUE(shown("profile-log-in-note"));

  run(profiles().ensure("u1", "Ann"));
  // The profile is stored before sign-in, so its nickname and country must show as soon as the
  // user signs in.
  run(profiles().updateCountry("u1", std::string("DE")));
  auth->signIn("u1", "<b>ann</b>@example.com");
  ASSERT_TRUE(waitUntil([&] { return shown("account-log-out"); }));
  ASSERT_TRUE(waitUntil([&] { return texts("profile-nickname") == std::vector<std::string>{"Nickname", "Ann"}; }));
  EXPECT_EQ(texts("account-row"),
            (std::vector<std::string>{"<b>ann</b>@example.com", "Logged in · auto sync", "Log out"}));
  // The country row shows the flag, two spaces, then the country's name.
  EXPECT_EQ(texts("profile-country"), (std::vector<std::string>{"Country / Region", "🇩🇪  Germany"}));
  EXPECT_TRUE(shown("account-delete"));
  EXPECT_FALSE(shown("profile-log-in-note"));
  for (const char* row : {"profile-nickname", "profile-country", "profile-anonymity"})
    EXPECT_TRUE(findByName(row)->is_sensitive()) << row;
  screenshot("account_signed_in");

  // Log out: at once, unasked.
  click(*find<Gtk::Button>("account-log-out"));
  // Logging out needs no confirmation: the button goes and the rows fall back to the signed-out
  // placeholders.
  ASSERT_TRUE(waitUntil([&] { return !shown("account-log-out"); }));
  EXPECT_FALSE(auth->current().user.has_value());
  EXPECT_EQ(texts("profile-nickname"), (std::vector<std::string>{"Nickname", "Anonymous"}));
  EXPECT_FALSE(findByName("profile-nickname")->is_sensitive());
}

TEST_F(AccountSectionTest, ALogInButtonOnlyWithAWebSiteAndALongAddressShrinksTheTitle) {
  english();
  // The body is built directly with a site address, the only way these tests get a log-in button.
  std::unique_ptr<SectionBody> body = makeAccountBody(context(), "https://kelvara.example");
  Gtk::Box page(Gtk::ORIENTATION_VERTICAL);
  page.pack_start(*body, Gtk::PACK_SHRINK);
  page.show_all();
  // Mounted into the test window for this test only and unmounted at its end.
  mount(page);
  // The rows stay empty until refresh gives them the settings and the strings.
  body->refresh(AppSettings{}, container().read(stringsProvider));
  ASSERT_TRUE(waitUntil([&] { return shown("account-log-in"); }));
  EXPECT_EQ(find<Gtk::Button>("account-log-in")->get_label(), "Log in / Sign up");

  // An address of 132 characters, far wider than the window, to force the title to shrink.
  auth->signIn("u2", std::string(120, 'a') + "@example.com");
  ASSERT_TRUE(waitUntil([&] { return shown("account-title"); }));
  auto* title = find<AccountTitle>("account-title");
  // 10 is the smallest title size, as the view model tests show.
  ASSERT_TRUE(waitUntil([&] { return title->fontSize() == 10; }));
  EXPECT_FALSE(shown("account-log-in"));
  // Even at its smallest size the row must stay within the window width kWidth.
  EXPECT_LE(findByName("account-row")->get_allocated_width(), kWidth);
  unmount();
}

TEST_F(AccountSectionTest, NicknameDialogAndCountryPicker) {
  useRecordingSync();
  english();
  auth->signIn("u1", "ann@example.com");
  openScreen();
  openAccountGroup();
  // Waits for the default nickname so the first case starts from "ann".
  ASSERT_TRUE(waitUntil([&] { return texts("profile-nickname") == std::vector<std::string>{"Nickname", "ann"}; }));
  settle();

  struct Case {
    std::string typed;
    ProfilePushOutcome outcome;
    std::string message;  // empty: none
    std::string stored;
  };
  // Empty or blank input keeps the stored nickname and shows the empty-nickname message; a taken
  // name is still stored locally while the push is refused; surrounding blanks are trimmed before
  // storing.
  const Case cases[] = {
      {"", ProfilePushOutcome::ok, "Anonymous", "ann"},
      {"   ", ProfilePushOutcome::ok, "Anonymous", "ann"},
      {"Taken", ProfilePushOutcome::takenConflict, "This nickname is taken. Try another.", "Taken"},
      {" Ann Lee ", ProfilePushOutcome::ok, "", "Ann Lee"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Clears the previous case's message so a stale one is not read as this case's.
    messageBar().hideMessage();
    // Must be set before Save, since the push happens during the save.
    sync->pushOutcome = c.outcome;
    click(*find<Gtk::Button>("profile-nickname"));
    ASSERT_TRUE(waitUntil([&] { return find<Gtk::Entry>("nickname-field") != nullptr; }));
    auto* field = find<Gtk::Entry>("nickname-field");
    // The field itself holds at most 20 characters, the nickname's limit.
    EXPECT_EQ(field->get_max_length(), 20);
    field->set_text(c.typed);
    click(*findButton("Save"));
    ASSERT_TRUE(waitUntil([&] { return findByName("nickname-dialog-layer") == nullptr; }));
    settle();
    if (c.message.empty()) {
      EXPECT_FALSE(messageBar().showing());
    } else {
      ASSERT_TRUE(waitUntil([&] { return messageBar().showing(); }));
      EXPECT_EQ(messageBar().text(), c.message);
    }
    EXPECT_EQ(run(profiles().find("u1"))->nickname, c.stored);
  }

  // Picking a country must add exactly one push, counted from here.
  const int pushesBefore = sync->pushes;
  click(*find<Gtk::Button>("profile-country"));
  ASSERT_TRUE(waitUntil([&] { return find<Gtk::Button>("country-DE") != nullptr; }));
  // The picker's buttons use the same flag-and-name text as the country row.
  EXPECT_EQ(find<Gtk::Button>("country-DE")->get_label(), "🇩🇪  Germany");
  click(*find<Gtk::Button>("country-DE"));
  ASSERT_TRUE(waitUntil([&] { return run(profiles().find("u1"))->country == std::optional<std::string>("DE"); }));
  ASSERT_TRUE(waitUntil([&] { return sync->pushes == pushesBefore + 1; }));
  ASSERT_TRUE(waitUntil([&] { return texts("profile-country") == std::vector<std::string>{"Country / Region", "🇩🇪  Germany"}; }));
}

TEST_F(AccountSectionTest, ARefusedDeletionKeepsEverythingAndSaysSo) {
  // Set before useRecordingSync, whose restart makes the screens pick up both replacements.
  account = std::make_shared<RefusingAuth>(auth);
  useRecordingSync();
  english();
  auth->signIn("u1", "ann@example.com");
  openScreen();
  openAccountGroup();
  ASSERT_TRUE(waitUntil([&] { return run(profiles().find("u1")).has_value(); }));
  settle();
  click(*find<Gtk::Button>("account-delete"));
  ASSERT_TRUE(waitUntil([&] { return findButton("Cancel") != nullptr; }));
  Gtk::Button* confirm = confirmDeletionButton();
  ASSERT_NE(confirm, nullptr);
  click(*confirm);
  ASSERT_TRUE(waitUntil([&] { return messageBar().showing(); }));
  // The refusal is reported, and the profile, the sign-in and the log-out button all stay.
  EXPECT_EQ(messageBar().text(), "Couldn't delete your account. Check your connection and try again.");
  ASSERT_TRUE(waitUntil([&] { return findByName("account-deleting-layer") == nullptr; }));
  EXPECT_TRUE(run(profiles().find("u1")).has_value());
  EXPECT_TRUE(auth->current().user.has_value());
  EXPECT_TRUE(shown("account-log-out"));
}

}  // namespace
}  // namespace kelvara::testing
