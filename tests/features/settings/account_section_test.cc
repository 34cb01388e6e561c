#include "app/features/settings/account_section.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>

#include <memory>
#include <string>
#include <vector>

#include "app/data/repositories/profile_repository.h"
#include "app/data/repositories/repository_providers.h"
#include "app/data/sync/signed_out_auth_service.h"
#include "app/features/settings/account_title.h"
#include "app/features/settings/settings_screen.h"
#include "app/l10n/locale_providers.h"
#include "tests/support/screen_fixture.h"

namespace kelvara::testing {
namespace {

class AccountSectionTest : public ScreenTest {
 public:
  void TearDown() override {
    settle();
    ScreenTest::TearDown();
  }

  void english() {
    changeSettings([](AppSettings s) {
      s.locale = "en";
      return s;
    });
  }

  void openScreen() {
    navigator().push(std::make_unique<SettingsScreen>(context()));
    pump();
    ASSERT_TRUE(waitUntil([&] {
      auto* page = findByName("settings-preferences");
      return page && page->get_mapped();
    }));
  }

  void openAccountGroup() {
    auto* header = find<Gtk::Button>("settings-group-account-header");
    ASSERT_NE(header, nullptr);
    click(*header);
    ASSERT_TRUE(waitUntil([&] { return shown("account-row"); }));
  }

  bool shown(const std::string& name) {
    Gtk::Widget* widget = findByName(name);
    return widget && widget->is_visible() && widget->get_mapped();
  }

  // The texts of the labels below `name` that are shown, in order.
  std::vector<std::string> texts(const std::string& name) {
    std::vector<std::string> found;
    Gtk::Widget* root = findByName(name);
    if (!root) return found;
    for (Gtk::Widget* w : collect(*root, [](Gtk::Widget& w) { return dynamic_cast<Gtk::Label*>(&w) && w.is_visible(); }))
      if (auto* label = dynamic_cast<Gtk::Label*>(w); label && !label->get_text().empty()) found.push_back(label->get_text());
    return found;
  }

  ProfileRepository& profiles() { return *container().read(profileRepoProvider); }
};

TEST_F(AccountSectionTest, OfflineShowsOnlyTheOfflineRowAndDisabledProfileRows) {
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
  run(profiles().updateCountry("u1", std::string("DE")));
  auth->signIn("u1", "<b>ann</b>@example.com");
  ASSERT_TRUE(waitUntil([&] { return shown("account-log-out"); }));
  ASSERT_TRUE(waitUntil([&] { return texts("profile-nickname") == std::vector<std::string>{"Nickname", "Ann"}; }));
  EXPECT_EQ(texts("account-row"),
            (std::vector<std::string>{"<b>ann</b>@example.com", "Logged in · auto sync", "Log out"}));
  EXPECT_EQ(texts("profile-country"), (std::vector<std::string>{"Country / Region", "🇩🇪  Germany"}));
  EXPECT_TRUE(shown("account-delete"));
  EXPECT_FALSE(shown("profile-log-in-note"));
  for (const char* row : {"profile-nickname", "profile-country", "profile-anonymity"})
    EXPECT_TRUE(findByName(row)->is_sensitive()) << row;
  screenshot("account_signed_in");

  // Log out: at once, unasked.
  click(*find<Gtk::Button>("account-log-out"));
  ASSERT_TRUE(waitUntil([&] { return !shown("account-log-out"); }));
  EXPECT_FALSE(auth->current().user.has_value());
  EXPECT_EQ(texts("profile-nickname"), (std::vector<std::string>{"Nickname", "Anonymous"}));
  EXPECT_FALSE(findByName("profile-nickname")->is_sensitive());
}

TEST_F(AccountSectionTest, ALogInButtonOnlyWithAWebSiteAndALongAddressShrinksTheTitle) {
  english();
  std::unique_ptr<SectionBody> body = makeAccountBody(context(), "https://kelvara.example");
  Gtk::Box page(Gtk::ORIENTATION_VERTICAL);
  page.pack_start(*body, Gtk::PACK_SHRINK);
  page.show_all();
  mount(page);
  body->refresh(AppSettings{}, container().read(stringsProvider));
  ASSERT_TRUE(waitUntil([&] { return shown("account-log-in"); }));
  EXPECT_EQ(find<Gtk::Button>("account-log-in")->get_label(), "Log in / Sign up");

  auth->signIn("u2", std::string(120, 'a') + "@example.com");
  ASSERT_TRUE(waitUntil([&] { return shown("account-title"); }));
  auto* title = find<AccountTitle>("account-title");
  ASSERT_TRUE(waitUntil([&] { return title->fontSize() == 10; }));
  EXPECT_FALSE(shown("account-log-in"));
  EXPECT_LE(findByName("account-row")->get_allocated_width(), kWidth);
  unmount();
}

}  // namespace
}  // namespace kelvara::testing
