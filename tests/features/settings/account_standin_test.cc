// The account group of the settings screen against the backend stand-in: a real backend
// client signed in by a minted link, the real synchronisation service over the screen's store,
// in a real window. The binary runs with LANG=de_DE.UTF-8 (see CMakeLists.txt).
#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "app/base/glib_scheduler.h"
#include "app/data/backend/backend_client.h"
#include "app/data/repositories/profile_repository.h"
#include "app/data/repositories/repository_providers.h"
#include "app/data/sync/backend_auth_service.h"
#include "app/data/sync/supabase_service.h"
#include "app/data/sync/sync_providers.h"
#include "app/l10n/country.h"
#include "app/l10n/device_language.h"
#include "app/shell/kelvara_app.h"
#include "tests/features/settings/account_screen_test.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/temp_dir.h"

namespace kelvara::testing {
namespace {

using nlohmann::json;

BackendFixture& backend() { return BackendFixture::shared(); }

// The backend connection, made before the screens' containers and ended after them, since the
// account facade refers to it. The stand-in stamps its tokens with the real time.
class StandinConnection {
 protected:
  StandinConnection() : scheduler(systemClock) {
    backend().reset();
    supabase = std::make_unique<SupabaseService>(
        SupabaseConfig{backend().url(), backend().anonKey(), sessionDir.file("auth_session.json"), &systemClock,
                       &scheduler});
    runUntilComplete(supabase->init());
  }

  TempDir sessionDir;
  SystemClock systemClock;
  GLibScheduler scheduler;
  std::unique_ptr<SupabaseService> supabase;
};

class AccountStandinTest : public StandinConnection, public AccountScreenTest {
 public:
  AccountStandinTest() {
    // What the program does at start: keep the device's locale, then speak its own language
    // to GTK through LANGUAGE.
    keepStartupLocaleName();
    g_setenv("LANGUAGE", KelvaraApp::gtkLanguageFor("en"), TRUE);
    account = std::make_shared<BackendAuthService>(*supabase);
    std::shared_ptr<BackendClient> client = supabase->client();
    // The program's own synchronisation service, over this test's connection.
    extraOverrides.push_back(syncServiceProvider.overrideWith(
        [client](Ref& ref) { return backendSyncServiceFor(ref, client); }));
    restartScreens();
    english();
  }

  void signIn(const BackendUser& user) { run(supabase->client()->signInWithFragment(user.callbackFragment)); }
  std::optional<std::string> signedIn() {
    auto user = supabase->client()->currentUser();
    return user ? std::optional<std::string>(user->id) : std::nullopt;
  }

  SyncService& sync() { return *container().read(syncServiceProvider); }

  // The user's profile row on the backend, or null.
  json remoteProfile(const std::string& userId) {
    const json rows = backend().sql(
        "select nickname, country, anonymous_in_leaderboard::text as anonymous from public.user_profiles "
        "where user_id::text = $1",
        {userId});
    return rows.empty() ? json() : rows[0];
  }
  size_t remoteCount(const std::string& table, const std::string& userId) {
    return backend().sql("select 1 from public." + table + " where user_id::text = $1", {userId}).size();
  }
};

TEST_F(AccountStandinTest, ANewUsersSetUpStoresTheAddressNameAndTheDeviceCountryOnTheBackend) {
  // LANGUAGE now names en_US; the guess still follows the device's de_DE.
  EXPECT_EQ(guessCountryFromLocale(), std::optional<std::string>("DE"));
  const BackendUser user = backend().makeUser({.email = "ann.lee@example.test"});
  signIn(user);
  openScreen();
  // The group stays closed: the set-up runs all the same.
  ASSERT_TRUE(waitUntil([&] { return !remoteProfile(user.id).is_null(); }));
  EXPECT_EQ(remoteProfile(user.id), (json{{"nickname", "ann.lee"}, {"country", "DE"}, {"anonymous", "false"}}));
  const std::optional<Profile> local = run(profiles().find(user.id));
  ASSERT_TRUE(local);
  EXPECT_EQ(local->nickname, "ann.lee");
  EXPECT_EQ(local->country, std::optional<std::string>("DE"));
  ASSERT_TRUE(waitUntil([&] { return run(profiles().find(user.id))->syncedAt.has_value(); }));
  openAccountGroup();
  EXPECT_EQ(texts("profile-nickname"), (std::vector<std::string>{"Nickname", "ann.lee"}));
  EXPECT_EQ(texts("profile-country"), (std::vector<std::string>{"Country / Region", "🇩🇪  Germany"}));
}

TEST_F(AccountStandinTest, AProfileFromAnotherDeviceIsPulledAndNotOverwritten) {
  const BackendUser user = backend().makeUser({.email = "ann@example.test"});
  json row = {{"user_id", user.id}, {"nickname", "Remote"}, {"country", "JP"}, {"anonymous_in_leaderboard", true},
              {"updated_at", "2026-02-01T08:00:00.000Z"}};
  ASSERT_EQ(backend().device(user, {{"op", "upsert"}, {"table", "user_profiles"}, {"row", row}}).at("status"), 201);
  signIn(user);
  openScreen();
  openAccountGroup();
  ASSERT_TRUE(waitUntil([&] { return texts("profile-nickname") == std::vector<std::string>{"Nickname", "Remote"}; }));
  settle();
  EXPECT_EQ(texts("profile-country"), (std::vector<std::string>{"Country / Region", "🇯🇵  Japan"}));
  const std::optional<Profile> local = run(profiles().find(user.id));
  ASSERT_TRUE(local);
  EXPECT_EQ(local->country, std::optional<std::string>("JP"));
  EXPECT_TRUE(local->anonymousInLeaderboard);
  EXPECT_EQ(remoteProfile(user.id), (json{{"nickname", "Remote"}, {"country", "JP"}, {"anonymous", "true"}}));
}

TEST_F(AccountStandinTest, ANicknameAnotherAccountHoldsIsRefusedAsTakenAndNothingIsLost) {
  const BackendUser other = backend().makeUser({.email = "bob@example.test"});
  json taken = {{"user_id", other.id}, {"nickname", "Tomato"}, {"anonymous_in_leaderboard", false},
                {"updated_at", "2026-02-01T08:00:00.000Z"}};
  ASSERT_EQ(backend().device(other, {{"op", "upsert"}, {"table", "user_profiles"}, {"row", taken}}).at("status"), 201);
  const BackendUser user = backend().makeUser({.email = "ann@example.test"});
  signIn(user);
  openScreen();
  openAccountGroup();
  // The set-up's upload of "ann" has landed.
  ASSERT_TRUE(waitUntil([&] { return !remoteProfile(user.id).is_null(); }));
  ASSERT_TRUE(waitUntil([&] { return run(profiles().find(user.id))->syncedAt.has_value(); }));

  struct Case {
    std::string typed;
    std::string message;  // empty: none
    std::string remote;   // the user's nickname on the backend afterwards
  };
  const Case cases[] = {
      {"Tomato", "This nickname is taken. Try another.", "ann"},
      {"Potato", "", "Potato"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    messageBar().hideMessage();
    click(*find<Gtk::Button>("profile-nickname"));
    ASSERT_TRUE(waitUntil([&] { return find<Gtk::Entry>("nickname-field") != nullptr; }));
    find<Gtk::Entry>("nickname-field")->set_text(c.typed);
    click(*findButton("Save"));
    ASSERT_TRUE(waitUntil([&] { return findByName("nickname-dialog-layer") == nullptr; }));
    if (c.message.empty()) {
      ASSERT_TRUE(waitUntil([&] { return remoteProfile(user.id).value("nickname", "") == c.remote; }));
      // The row is visible on the backend before its answer is back here: the answer has been
      // taken in once the profile is marked as uploaded.
      ASSERT_TRUE(waitUntil([&] {
        const std::optional<Profile> local = run(profiles().find(user.id));
        return local && local->nickname == c.typed && local->syncedAt.has_value();
      }));
      settle();
      EXPECT_FALSE(messageBar().showing());
    } else {
      ASSERT_TRUE(waitUntil([&] { return messageBar().showing(); }));
      EXPECT_EQ(messageBar().text(), c.message);
    }
    // What the user typed stays here; the other account keeps its name.
    const std::optional<Profile> local = run(profiles().find(user.id));
    EXPECT_EQ(local->nickname, c.typed);
    EXPECT_EQ(local->syncedAt.has_value(), c.message.empty());
    EXPECT_EQ(texts("profile-nickname"), (std::vector<std::string>{"Nickname", c.typed}));
    EXPECT_EQ(remoteProfile(user.id).value("nickname", ""), c.remote);
    EXPECT_EQ(remoteProfile(other.id).value("nickname", ""), "Tomato");
  }
}

TEST_F(AccountStandinTest, DeletingTheAccountEmptiesItHereAndThereAlsoWhenTheLogoutAfterItFails) {
  for (const bool logoutFails : {false, true}) {
    SCOPED_TRACE(logoutFails ? "the logout fails" : "the logout succeeds");
    backend().reset();
    const BackendUser user = backend().makeUser({.email = "ann@example.test"});
    signIn(user);
    openScreen();
    openAccountGroup();
    ASSERT_TRUE(waitUntil([&] { return run(profiles().find(user.id)).has_value(); }));
    settle();

    // A todo and a pomodoro of the user, uploaded; another user's profile and a setting stay.
    const TaskRow task = run(tasks().create("Mine"));
    const std::string pomodoro = completedWorkAt(time.now() - std::chrono::hours(1));
    run(sync().syncNow());
    ASSERT_EQ(remoteCount("tasks", user.id), 1u);
    ASSERT_EQ(remoteCount("pomodoro_sessions", user.id), 1u);
    run(profiles().ensure("someone-else", "Bob"));
    changeSettings([](AppSettings s) {
      s.use12HourFormat = true;
      return s;
    });
    if (logoutFails) {
      BackendFault fault;
      fault.method = "POST";
      fault.pathPattern = "/auth/v1/logout";
      fault.status = 500;
      backend().fault(fault);
    }

    click(*find<Gtk::Button>("account-delete"));
    ASSERT_TRUE(waitUntil([&] { return confirmDeletionButton() != nullptr; }));
    click(*confirmDeletionButton());
    ASSERT_TRUE(waitUntil([&] { return messageBar().showing(); }));
    EXPECT_EQ(messageBar().text(), "Your account has been deleted");
    ASSERT_TRUE(waitUntil([&] { return findByName("account-deleting-layer") == nullptr; }));

    // Gone on the backend, with its rows.
    EXPECT_TRUE(backend().sql("select id from auth.users where id::text = $1", {user.id}).empty());
    for (const char* table : {"tasks", "pomodoro_sessions", "user_profiles"})
      EXPECT_EQ(remoteCount(table, user.id), 0u) << table;
    // Gone here; the rest stays.
    EXPECT_FALSE(run(tasks().getById(task.id)).has_value());
    EXPECT_FALSE(session(pomodoro).has_value());
    EXPECT_FALSE(run(profiles().find(user.id)).has_value());
    EXPECT_TRUE(run(profiles().find("someone-else")).has_value());
    EXPECT_EQ(key("use12HourFormat"), std::optional<std::string>("true"));
    // Signed out, and the rows say so; the logout was asked for once.
    EXPECT_EQ(signedIn(), std::nullopt);
    size_t logouts = 0;
    for (const json& entry : backend().requests()) logouts += entry.value("path", "") == "/auth/v1/logout";
    EXPECT_EQ(logouts, 1u);
    ASSERT_TRUE(waitUntil([&] { return !shown("account-log-out"); }));
    EXPECT_EQ(texts("account-row"), (std::vector<std::string>{"Account & Sync", "Not logged in · sync disabled"}));
    EXPECT_FALSE(shown("account-delete"));
    EXPECT_FALSE(findByName("profile-nickname")->is_sensitive());

    navigator().pop();
    settle();
  }
}

}  // namespace
}  // namespace kelvara::testing
