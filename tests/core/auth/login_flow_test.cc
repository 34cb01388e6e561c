// Sign-in through the web site's callback link, against the backend stand-in, in a real window.
#include "app/core/auth/login_flow.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "app/base/glib_scheduler.h"
#include "app/core/navigation/root_navigator_key.h"
#include "app/data/backend/backend_client.h"
#include "app/data/repositories/settings_repository.h"
#include "app/data/sync/login_link.h"
#include "app/data/sync/supabase_service.h"
#include "engine/plugin_interfaces.h"
#include "engine/view.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/temp_dir.h"

namespace kelvara::testing {
namespace {

using std::chrono::minutes;

// Records what it is asked to open and answers as told.
class RecordingUrlLauncher final : public engine::UrlLauncher {
 public:
  // The URL is recorded before the optional throw, so a launch that raises is still counted.
  // Otherwise the result is delivered from an idle callback after launch has returned, not from
  // inside it.
  void launch(const std::string& url, std::function<void(engine::LaunchResult)> done) override {
    launched.push_back(url);
    if (raise) throw std::runtime_error("no launcher");
    // A failed result carries the message "no handler", and a successful one an empty message.
    engine::LaunchResult result{succeed, succeed ? "" : "no handler"};
    // The callback and its result travel as one heap-allocated pair. The one-shot idle handler
    // calls it and then deletes it.
    g_idle_add_once([](gpointer data) {
      auto* call = static_cast<std::pair<std::function<void(engine::LaunchResult)>, engine::LaunchResult>*>(data);
      call->first(call->second);
      delete call;
    }, new std::pair<std::function<void(engine::LaunchResult)>, engine::LaunchResult>(std::move(done), result));
  }
  std::vector<std::string> launched;
  bool succeed = true;
  bool raise = false;
};

// An access token in the form of a JWT that claims `email`, signed by nobody.
std::string forgedToken(const std::string& email) {
  // Base64url without padding, as JWT segments use: + becomes -, / becomes _, and trailing = signs
  // are dropped.
  auto part = [](const std::string& text) {
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
    std::string out(encoded);
    g_free(encoded);
    for (auto& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
    while (!out.empty() && out.back() == '=') out.pop_back();
    return out;
  };
  // The third segment is not a real signature. Only the claims can be read from the token, and
  // none of it verifies.
  return part(R"({"alg":"HS256","typ":"JWT"})") + "." +
         part(nlohmann::json{{"sub", "someone"}, {"email", email}, {"role", "authenticated"}}.dump()) + ".forged";
}

// A flow without a result, as a task a test can watch finish.
Task<bool> finished(Task<void> flow) {
  // Awaiting the flow rethrows anything it raised. Otherwise the task ends with true, so tests can
  // poll done() and value() as they do for the bool flows.
  co_await std::move(flow);
  co_return true;
}

class LoginFlowTest : public ScreenTest {
 protected:
  // The online service runs on the real system clock and GLib scheduler for its backend calls. The
  // flow's env gets the fixture's fake clock, so the flow's own waits and state ages are stepped
  // by hand.
  LoginFlowTest() : scheduler(systemClock) {
    // The backend is reset only here, so the users made and requests seen during a test accumulate
    // until the next fixture.
    backend().reset();
    user = backend().makeUser({.email = "ann@example.test"});
    SupabaseConfig config{backend().url(), backend().anonKey(), sessionDir.file("auth_session.json"), &systemClock,
                          &scheduler};
    online = std::make_unique<SupabaseService>(config);
    run(online->init());
    // A service built from an empty config is what the offline cases switch env.backend to.
    offline = std::make_unique<SupabaseService>(SupabaseConfig{});
    env.backend = online.get();
    // Aliasing constructor with an empty owner: the pointer refers to the fixture's repository and
    // never deletes it.
    env.settings = std::shared_ptr<SettingsRepository>(std::shared_ptr<void>(), &settingsRepo());
    env.clock = &time;
    env.scheduler = &time;
    env.rootKey = &rootKey;
    // Mounting the root key gives the flow a window context for its prompts. The destructor
    // unmounts it, as does the timeout test at its start.
    rootKey.mount(context());
  }

  ~LoginFlowTest() override { rootKey.unmount(context()); }

  static BackendFixture& backend() { return BackendFixture::shared(); }

  // Writes the state and its issue time under the keys the flow reads. Tests place the issue time
  // 29 minutes back, where a matching link signs in directly, or 31 or 40 minutes back, where it
  // does not.
  void storeState(const std::string& state, Instant issuedAt) {
    run(settingsRepo().setString("_login_state", state));
    run(settingsRepo().setString("_login_state_issued_at", formatLocalIsoInstant(issuedAt)));
  }
  std::optional<std::string> storedState() { return run(settingsRepo().getString("_login_state")); }
  // By default the link carries app_state=S1, matching storeState("S1", ...). Passing an empty
  // extra gives the bare callback fragment with no state.
  std::string link(const std::string& extra = "&app_state=S1") {
    return "kelvara://login-callback#" + user.callbackFragment + extra;
  }
  // Gives the id of the user the online client holds, or nullopt when signed out.
  std::optional<std::string> signedIn() {
    auto current = online->client()->currentUser();
    return current ? std::optional<std::string>(current->id) : std::nullopt;
  }
  // Any root in the top layer counts as a shown prompt.
  bool promptShown() { return layers().topRoot() != nullptr; }
  // The English confirmation body for the fixture user's address, used to check which account the
  // prompt names.
  std::string confirmText() const {
    return "A link is asking to sign this app in as ann@example.test. Local tasks and pomodoros not yet in an "
           "account would be added to it. Only continue if you just signed in yourself.";
  }

  TempDir sessionDir;
  SystemClock systemClock;
  GLibScheduler scheduler;
  BackendUser user;
  std::unique_ptr<SupabaseService> online;
  std::unique_ptr<SupabaseService> offline;
  ScreenContextKey rootKey;
  LoginFlowEnv env;
};

TEST_F(LoginFlowTest, AVerifiedLinkSignsInWithoutAskingAndUsesUpTheState) {
  storeState("S1", time.now() - minutes(29));
  auto handled = startTask(handleLoginLink(link(), env));
  // Waits for either outcome, so a prompt that appeared would be detected instead of only timing
  // out.
  ASSERT_TRUE(waitUntil([&] { return handled.done() || promptShown(); }));
  EXPECT_FALSE(promptShown());
  ASSERT_TRUE(waitUntil([&] { return handled.done(); }));
  EXPECT_TRUE(handled.value());
  EXPECT_EQ(signedIn(), user.id);
  // The used-up state is overwritten with an empty string, not removed.
  EXPECT_EQ(storedState(), "");
  // The state stays on the client: no request sent to the backend mentions app_state.
  for (const auto& request : backend().requests()) {
    EXPECT_EQ(request.dump().find("app_state"), std::string::npos) << request.dump();
  }
}

TEST_F(LoginFlowTest, AnUnverifiedLinkAsksWithTheTokensAccountAndOnlySignInSignsIn) {
  struct Case {
    const char* name;
    std::function<void(LoginFlowTest&)> answer;
    bool signsIn;
  };
  const Case cases[] = {
      {"Sign in", [](LoginFlowTest& t) { t.answerPrompt("Sign in"); }, true},
      {"Cancel", [](LoginFlowTest& t) { t.answerPrompt("Cancel"); }, false},
      {"Escape", [](LoginFlowTest& t) { t.pressKey(GDK_KEY_Escape); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts signed out. That sign-out ends the backend session, hence the fresh session
    // made next.
    if (signedIn()) run(online->client()->signOut());
    // A sign-out ends the session on the backend too: each case has a fresh one of ann's.
    user = backend().makeUser({.existingUserId = user.id});
    // At 31 minutes the stored state is too old, so the same link with app_state=S1 counts as
    // unverified and prompts.
    storeState("S1", time.now() - minutes(31));
    auto handled = startTask(handleLoginLink(link(), env));
    ASSERT_TRUE(waitUntil([&] { return promptShown(); }));
    EXPECT_NE(findLabel("Sign in from this link?"), nullptr);
    EXPECT_NE(findLabel(confirmText()), nullptr);
    c.answer(*this);
    ASSERT_TRUE(waitUntil([&] { return handled.done(); }));
    // Every case returns true: the link is consumed whether or not the user ends up signed in.
    EXPECT_TRUE(handled.value());
    EXPECT_EQ(signedIn().has_value(), c.signsIn);
    // Cancelling or pressing Escape keeps the stored state, and only a sign-in uses it up.
    EXPECT_EQ(storedState(), c.signsIn ? "" : "S1");
    EXPECT_FALSE(promptShown());
  }
}

TEST_F(LoginFlowTest, ATokenThatIsNoJwtShowsAQuestionMarkInChinese) {
  changeSettings([](AppSettings s) {
    s.locale = "zh";
    return s;
  });
  // This link has no app_state and an opaque access token. It always prompts, and because no email
  // can be read the body shows ? in place of the account.
  auto handled = startTask(handleLoginLink("kelvara://login-callback#access_token=opaque&refresh_token=r", env));
  ASSERT_TRUE(waitUntil([&] { return promptShown(); }));
  EXPECT_NE(findLabel("要通过这个链接登录吗？"), nullptr);
  EXPECT_NE(findLabel("有一个链接请求将 App 登录为 ?。尚未归属账号的本地任务和番茄记录会加入这个账号。只有在你刚刚亲自登录时才继续。"),
            nullptr);
  answerPrompt("取消");
  ASSERT_TRUE(waitUntil([&] { return handled.done(); }));
  EXPECT_FALSE(signedIn());
}

TEST_F(LoginFlowTest, ACraftedLinkShowsTheAccountTheBackendNamesAndSignsInOnlyThatSession) {
  // What the shell does on a sign-in: the owner-less local rows join the account.
  auto claims = online->client()->authEvents().listen([this](const AuthEvent& event) {
    if (event.kind == AuthEventKind::signedIn && event.user) detach(tasks().claimOrphans(event.user->id), "claim");
  });
  const std::string localId = run(tasks().create("Local only")).id;
  auto owner = [&] { return run(tasks().getById(localId))->userId; };

  struct Case {
    const char* name;
    bool refreshable;  // the link's refresh token is a real one, of another account
    const char* answer;
    bool signsIn;
  };
  const Case cases[] = {
      {"claims ann, is mallory: cancelled", true, "Cancel", false},
      {"claims ann, resolves to nobody", false, "Cancel", false},
      {"claims ann, is mallory: accepted", true, "Sign in", true},
  };
  int mallories = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (signedIn()) run(online->client()->signOut());
    // Each case makes a fresh second account with its own numbered address.
    const BackendUser mallory = backend().makeUser({.email = "mallory" + std::to_string(++mallories) + "@example.test"});
    // The token claims the user's own address and says it has expired, so that only the
    // refresh token would count.
    const std::string crafted = "kelvara://login-callback#access_token=" + forgedToken("ann@example.test") +
                                "&expires_in=" + (c.refreshable ? "0" : "3600") + "&refresh_token=" +
                                (c.refreshable ? mallory.refreshToken : std::string("not-a-token")) +
                                "&token_type=bearer";
    auto handled = startTask(handleLoginLink(crafted, env));
    ASSERT_TRUE(waitUntil([&] { return promptShown(); }));
    // The prompt names the account the backend resolved, or ? when nothing resolved.
    const std::string account = c.refreshable ? mallory.email : "?";
    EXPECT_NE(findLabel("A link is asking to sign this app in as " + account +
                        ". Local tasks and pomodoros not yet in an account would be added to it. Only continue "
                        "if you just signed in yourself."),
              nullptr);
    // Sign in is offered only when the refresh token resolved to an account. Otherwise only
    // cancelling is possible.
    EXPECT_EQ(findButton("Sign in") != nullptr, c.refreshable);
    answerPrompt(c.answer);
    ASSERT_TRUE(waitUntil([&] { return handled.done(); }));
    EXPECT_EQ(signedIn(), c.signsIn ? std::optional<std::string>(mallory.id) : std::nullopt);
    settle();
    EXPECT_EQ(owner(), c.signsIn ? std::optional<std::string>(mallory.id) : std::nullopt);
    if (c.signsIn) {
      // The session shown is the one signed in: no second refresh of the link's token.
      int refreshes = 0;
      // Requests are counted over the whole test, because the backend is reset only when the
      // fixture is built.
      for (const auto& request : backend().requests()) {
        if (request.value("path", "") == "/auth/v1/token") ++refreshes;
      }
      EXPECT_EQ(refreshes, 2);  // this case's resolution and the cancelled one's
    }
  }
}

TEST_F(LoginFlowTest, WithoutAWindowWithinFiveSecondsTheLinkIsDeclined) {
  // With no window mounted, the confirmation cannot be shown. On the fake clock, 4.9 s leaves it
  // pending, and 5.1 s ends it declined (false).
  rootKey.unmount(context());
  storeState("S1", time.now() - minutes(40));
  auto confirmed = startTask(confirmLoginLink(std::string("ann@example.test"), env));
  time.advance(std::chrono::milliseconds(4900));
  EXPECT_FALSE(confirmed.done());
  time.advance(std::chrono::milliseconds(200));
  ASSERT_TRUE(waitUntil([&] { return confirmed.done(); }));
  EXPECT_FALSE(confirmed.value());

  // A full link is then declined the same way: it counts as handled, nobody signs in and the state
  // is kept.
  auto handled = startTask(handleLoginLink(link(), env));
  // The settings are read first; the fake clock then steps through the waits.
  ASSERT_TRUE(waitUntil([&] {
    time.advance(std::chrono::milliseconds(100));
    return handled.done();
  }));
  EXPECT_TRUE(handled.value());
  EXPECT_FALSE(signedIn());
  EXPECT_EQ(storedState(), "S1");
}

TEST_F(LoginFlowTest, OfflineTheLinkIsConsumedAndOtherLinksRouteOn) {
  // Offline, a login link is still reported as handled, but the state is left alone and no prompt
  // appears.
  env.backend = offline.get();
  storeState("S1", time.now());
  EXPECT_TRUE(run(handleLoginLink(link(), env)));
  EXPECT_EQ(storedState(), "S1");
  EXPECT_FALSE(promptShown());
  env.backend = online.get();
  // A different path, a login callback without an access token, and an access token on another
  // path are not taken as login links. The flow returns false so other routing can handle them.
  for (const char* other : {"kelvara://open?tab=timer", "kelvara://login-callback#refresh_token=r",
                            "kelvara://edit-task#access_token=t"}) {
    EXPECT_FALSE(run(handleLoginLink(other, env))) << other;
  }
}

TEST_F(LoginFlowTest, ALinkTheClientRefusesSignsNobodyIn) {
  storeState("S1", time.now());
  // The state matches, so no prompt appears, but the backend rejects the token. The link is still
  // consumed and nobody is signed in.
  EXPECT_TRUE(run(handleLoginLink("kelvara://login-callback#access_token=bad&refresh_token=r&expires_in=3600"
                                  "&app_state=S1",
                                  env)));
  EXPECT_FALSE(signedIn());
}

TEST_F(LoginFlowTest, TheManualDialogStaysOnEmptyOkAndReportsEachOutcome) {
  struct Case {
    const char* name;
    bool online;
    std::string paste;
    std::string message;
    bool signsIn;
  };
  // Messages are matched as prefixes, so the bad paste case accepts any failure detail after
  // "Login failed: ".
  const Case cases[] = {
      {"good paste", true, "", "Logged in successfully!", true},
      {"bad paste", true, "kelvara://login-callback#refresh_token=r", "Login failed: ", false},
      {"not a link", true, "just words", "Login failed: not a valid link", false},
      {"offline", false, "", "Supabase not configured — running in local offline mode", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (signedIn()) run(online->client()->signOut());
    messageBar().hideMessage();
    env.backend = c.online ? online.get() : offline.get();
    // finished wraps the void dialog flow in a task whose done() the test can poll while it drives
    // the dialog.
    auto shown = startTask(finished(showManualLoginDialog(&context(), env, "https://site.example.test/", {})));
    ASSERT_TRUE(waitUntil([&] { return promptShown(); }));
    EXPECT_NE(findLabel("Log in / Sign up"), nullptr);
    EXPECT_NE(findLabel("Could not open browser — please visit https://site.example.test/auth.html manually"),
              nullptr);
    auto* field = find<Gtk::Entry>("login-callback-field");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->get_placeholder_text(), "kelvara://login-callback#...");
    // The layout and colour checks run once, in the first online case.
    if (c.online && c.paste.empty()) {
      // The card fits the narrow window and its OK is the filled, primary-coloured button.
      const auto image = screenshot("manual_login_dialog");
      EXPECT_TRUE(areaHasColor(image, *findButton("OK"), primaryColor()));
      Gtk::Allocation card = findByName("manual-login")->get_allocation();
      EXPECT_LE(card.get_width(), kWidth);
    }
    // Whitespace-only text is ignored on OK and the dialog stays open.
    field->set_text("   ");
    findButton("OK")->clicked();
    pump();
    EXPECT_TRUE(promptShown());
    // Surrounding spaces and the newline must be trimmed before parsing. An empty paste stands for
    // the fixture's valid link without app_state.
    field->set_text("  " + (c.paste.empty() ? link("") : c.paste) + "\n");
    findButton("OK")->clicked();
    ASSERT_TRUE(waitUntil([&] { return shown.done(); }));
    EXPECT_FALSE(promptShown());
    EXPECT_TRUE(messageBar().showing());
    EXPECT_EQ(messageBar().text().rfind(c.message, 0), 0u) << messageBar().text();
    EXPECT_EQ(signedIn().has_value(), c.signsIn);
  }
}

TEST_F(LoginFlowTest, TheSignInPageCarriesANewStateAndAFailedLaunchOpensTheManualDialog) {
  auto launcher = std::make_shared<RecordingUrlLauncher>();
  view().registry().add(engine::UrlLauncher::kPluginName, launcher);

  // With a succeeding launcher, exactly one URL opens. It carries a new 22-character state and the
  // language, and the issue time stored equals the fake clock's now.
  run(openAuthPage(&context(), env, "https://site.example.test", {}));
  ASSERT_EQ(launcher->launched.size(), 1u);
  const auto state = storedState();
  ASSERT_TRUE(state && state->size() == 22u);
  EXPECT_EQ(launcher->launched[0], "https://site.example.test/auth.html?app_state=" + *state + "&lang=en");
  const auto issued = run(settingsRepo().getString("_login_state_issued_at"));
  ASSERT_TRUE(issued);
  EXPECT_EQ(parseLocalIsoInstant(*issued), time.now());
  EXPECT_FALSE(promptShown());

  for (bool raise : {false, true}) {
    SCOPED_TRACE(raise ? "raises" : "reports a failure");
    // Both failure modes, a reported failure and a throwing launch, fall back to the manual
    // dialog. Each attempt first stores a fresh state.
    launcher->succeed = false;
    launcher->raise = raise;
    auto opened = startTask(finished(openAuthPage(&context(), env, "https://site.example.test", {})));
    ASSERT_TRUE(waitUntil([&] { return promptShown(); }));
    EXPECT_NE(findLabel("Could not open browser — please visit https://site.example.test/auth.html manually"),
              nullptr);
    EXPECT_NE(storedState(), state);
    findButton("Cancel")->clicked();
    ASSERT_TRUE(waitUntil([&] { return opened.done(); }));
  }
  // Gone from screen meanwhile: no dialog.
  auto gone = startTask(finished(openAuthPage(&context(), env, "https://site.example.test", [] { return false; })));
  // The launcher is still set to fail here, so only the false from the callback keeps the dialog
  // from showing.
  ASSERT_TRUE(waitUntil([&] { return gone.done(); }));
  EXPECT_FALSE(promptShown());

  // Without a web site nothing is opened or stored.
  launcher->launched.clear();
  const auto before = storedState();
  run(openAuthPage(&context(), env, "", {}));
  EXPECT_TRUE(launcher->launched.empty());
  EXPECT_EQ(storedState(), before);
}

}  // namespace
}  // namespace kelvara::testing
