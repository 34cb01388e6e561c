/*
 * Drives sign-in through the website. openAuthPage stores a fresh login state with its issue time
 * and opens the auth page in the browser. When no browser opens, it shows a card where the
 * callback link is pasted. handleLoginLink takes incoming links and lets classifyLoginLink judge
 * them against the stored state. It then either signs in directly or resolves the session and
 * first asks the user through confirmLoginLink. Texts follow the locale, Chinese or English, and
 * messages are dropped once the caller's stillShown reports false.
 */
#include "app/core/auth/login_flow.h"

#include <glib.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <stdexcept>

#include "app/base/completion.h"
#include "app/base/log.h"
#include "app/base/providers/provider_container.h"
#include "app/base/time.h"
#include "app/base/time_providers.h"
#include "app/core/navigation/root_navigator_key.h"
#include "app/core/theme_css.h"
#include "app/core/ui/dialog_host.h"
#include "app/core/ui/message_bar.h"
#include "app/core/ui/prompter.h"
#include "app/core/ui/screen_context.h"
#include "app/data/backend/backend_client.h"
#include "app/data/repositories/repository_providers.h"
#include "app/data/repositories/settings_keys.h"
#include "app/data/repositories/settings_repository.h"
#include "app/data/sync/login_link.h"
#include "app/data/sync/supabase_service.h"
#include "app/data/sync/sync_diagnostics.h"
#include "app/data/repositories/locale_providers.h"
#include "engine/plugin_interfaces.h"
#include "engine/view.h"

namespace kelvara {

namespace {

// How long a result message stays on the message bar.
constexpr Micros kMessageTime = std::chrono::seconds(4);
// Together these wait at most 50 × 100 ms = 5 s for the root screen to exist.
constexpr Micros kRootWaitStep = std::chrono::milliseconds(100);
constexpr int kRootWaits = 50;

// Only the exact locale name "zh" selects the Chinese texts.
bool speaksChinese(const ScreenContext& context) {
  return context.container().read(stringsProvider)->localeName() == "zh";
}

// Resolves after delay through a scheduler timer; the handle stays in the coroutine frame for the
// whole wait.
Task<void> pause(Scheduler* scheduler, Micros delay) {
  Completion<void> done;
  TimerHandle timer = scheduler->after(delay, [done]() mutable { done.setValue(); });
  co_await done;
}

// A null stillShown counts as shown; a callback returning false suppresses the message.
void showMessage(ScreenContext* context, const std::function<bool()>& stillShown, const std::string& text) {
  if (stillShown && !stillShown()) return;
  context->messageBar().showText(text, kMessageTime);
}

// The card of the manual path: a title, where to go, the callback field and two buttons.
class ManualLoginCard {
 public:
  // Cancel finishes result with nothing, and OK or Enter finishes it with the trimmed text, which
  // ends the dialog's wait.
  ManualLoginCard(bool chinese, const std::string& pageAddress, ModalResult<std::string> result)
      : _box(Gtk::ORIENTATION_VERTICAL, 12), _result(std::move(result)) {
    _box.set_name("manual-login");
    _box.set_size_request(300, -1);
    _box.set_margin_start(24);
    _box.set_margin_end(24);
    _box.set_margin_top(24);
    _box.set_margin_bottom(16);
    _title.set_text(chinese ? "登录 / 注册" : "Log in / Sign up");
    _title.set_xalign(0);
    _title.get_style_context()->add_class(textStyleClass(TextStyleRole::titleLarge));
    _text.set_text(chinese ? "无法打开浏览器，请手动访问 " + pageAddress
                           : "Could not open browser — please visit " + pageAddress + " manually");
    _text.set_xalign(0);
    _text.set_line_wrap(true);
    _text.set_max_width_chars(36);
    _text.set_selectable(true);
    _text.get_style_context()->add_class(textStyleClass(TextStyleRole::bodyMedium));
    _fieldLabel.set_text_with_mnemonic(chinese ? "登录回调 URL" : "_Login callback URL");
    _fieldLabel.set_mnemonic_widget(_field);
    _fieldLabel.set_xalign(0);
    _fieldLabel.get_style_context()->add_class(textStyleClass(TextStyleRole::labelMedium));
    _field.set_name("login-callback-field");
    _field.set_placeholder_text("kelvara://login-callback#...");
    _field.set_activates_default(true);
    _cancel.set_label(chinese ? "取消" : "Cancel");
    _cancel.get_style_context()->add_class(theme_class::textButton);
    _ok.set_label(chinese ? "确定" : "OK");
    _ok.get_style_context()->add_class(theme_class::filledButton);
    _ok.get_style_context()->add_class("suggested-action");
    _ok.set_can_default(true);
    _buttons.set_halign(Gtk::ALIGN_END);
    _buttons.set_spacing(8);
    _buttons.pack_start(_cancel, Gtk::PACK_SHRINK);
    _buttons.pack_start(_ok, Gtk::PACK_SHRINK);
    _box.pack_start(_title, Gtk::PACK_SHRINK);
    _box.pack_start(_text, Gtk::PACK_SHRINK);
    _box.pack_start(_fieldLabel, Gtk::PACK_SHRINK);
    _box.pack_start(_field, Gtk::PACK_SHRINK);
    _box.pack_start(_buttons, Gtk::PACK_SHRINK);
    _cancel.signal_clicked().connect([this] { _result.finish(); });
    _ok.signal_clicked().connect([this] { submit(); });
    // Enter in the field submits the same way as the OK button.
    _field.signal_activate().connect([this] { submit(); });
    _box.show_all();
  }

  Gtk::Widget& widget() { return _box; }
  Gtk::Entry& field() { return _field; }

 private:
  void submit() {
    const std::string text = trimmed(_field.get_text());
    if (text.empty()) return;  // stays open
    _result.finish(text);
  }

  // Trims spaces, tabs, CR and LF at both ends. For example, "  abc\n" gives first 2, last 4 and
  // "abc"; all-whitespace text gives empty.
  static std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
  }

  Gtk::Box _box;
  Gtk::Label _title;
  Gtk::Label _text;
  Gtk::Label _fieldLabel;
  Gtk::Entry _field;
  Gtk::Box _buttons;
  Gtk::Button _cancel;
  Gtk::Button _ok;
  ModalResult<std::string> _result;
};

}  // namespace

// Collects the flow's dependencies: the process-wide backend and root navigator key, plus the
// settings, clock and scheduler read from container.
LoginFlowEnv loginFlowEnvOf(ProviderContainer& container) {
  LoginFlowEnv env;
  env.backend = &supabaseService();
  env.settings = container.read(settingsRepoProvider);
  env.clock = container.read(clockProvider).get();
  env.scheduler = container.read(schedulerProvider).get();
  env.rootKey = &rootNavigatorKey();
  return env;
}

Task<bool> handleLoginLinkIn(std::string link, ProviderContainer& container) {
  co_return co_await handleLoginLink(std::move(link), loginFlowEnvOf(container));
}

// Returns false only for a link that is not a login link, so the caller may route it elsewhere.
// Any login link yields true, even when dropped or failed.
Task<bool> handleLoginLink(std::string link, LoginFlowEnv env) {
  using namespace settings_keys;
  const auto storedState = co_await env.settings->getString(std::string(kLoginState));
  const auto issuedText = co_await env.settings->getString(std::string(kLoginStateIssuedAt));
  // A missing or unparseable issue time becomes none and is passed to classifyLoginLink as such.
  const std::optional<Instant> issuedAt = issuedText ? parseLocalIsoInstant(*issuedText) : std::nullopt;
  const LoginLinkTrust trust = classifyLoginLink(link, storedState.value_or(""), issuedAt, env.clock->now());
  if (trust == LoginLinkTrust::notLogin) co_return false;
  if (!env.backend || !env.backend->initialized()) {
    debugLog("OAuth callback dropped: Supabase not configured.");
    co_return true;
  }
  const auto client = env.backend->client();
  // The login state is stripped from the link before its fragment is taken for the client.
  const std::string fragment = linkFragment(withoutLoginState(link));
  if (trust == LoginLinkTrust::verified) {
    try {
      // The stored state is emptied before the sign-in is tried, and it stays empty if the sign-in
      // raises.
      co_await env.settings->setString(std::string(kLoginState), "");
      co_await client->signInWithFragment(fragment);
    } catch (...) {
      // The error texts of the client never quote the link, whose fragment holds the tokens.
      debugLog(diagnosticWithTrace("OAuth callback error: ", describeCurrentException()));
    }
    co_return true;
  }
  // The token's own claims are unchecked: the backend says whose session this is.
  std::optional<AuthSession> resolved;
  // A failed resolution leaves resolved empty, yet the user is still asked below, then with only a
  // Cancel button.
  try {
    resolved = co_await client->resolveFragmentSession(fragment);
  } catch (...) {
    debugLog(diagnosticWithTrace("OAuth callback error: ", describeCurrentException()));
  }
  std::optional<std::string> account;
  // An account without an email is shown as "?".
  if (resolved) account = resolved->user.email.value_or("?");
  // Nothing is adopted unless the user chose Sign in and a session was resolved.
  if (!co_await confirmLoginLink(account, env) || !resolved) co_return true;
  try {
    co_await env.settings->setString(std::string(kLoginState), "");
    client->adoptResolvedSession(std::move(*resolved));
  } catch (...) {
    debugLog(diagnosticWithTrace("OAuth callback error: ", describeCurrentException()));
  }
  co_return true;
}

Task<bool> confirmLoginLink(std::optional<std::string> account, LoginFlowEnv env) {
  // A link may arrive before the root screen exists, so the context is polled; if none appears
  // after the waits, the answer is no.
  ScreenContext* context = env.rootKey->currentContext();
  for (int wait = 0; !context && wait < kRootWaits; ++wait) {
    co_await pause(env.scheduler, kRootWaitStep);
    context = env.rootKey->currentContext();
  }
  if (!context) co_return false;
  const bool chinese = speaksChinese(*context);
  const bool canSignIn = account.has_value();
  const std::string shown = account.value_or("?");
  Prompt prompt;
  prompt.title = chinese ? "要通过这个链接登录吗？" : "Sign in from this link?";
  prompt.text = chinese ? "有一个链接请求将 App 登录为 " + shown +
                              "。尚未归属账号的本地任务和番茄记录会加入这个账号。只有在你刚刚亲自登录时才继续。"
                        : "A link is asking to sign this app in as " + shown +
                              ". Local tasks and pomodoros not yet in an account would be added to it. Only "
                              "continue if you just signed in yourself.";
  prompt.buttons = {{chinese ? "取消" : "Cancel", PromptButtonStyle::text}};
  if (canSignIn) prompt.buttons.push_back({chinese ? "登录" : "Sign in", PromptButtonStyle::filled});
  const auto answer = co_await context->prompter().ask(std::move(prompt));
  // Buttons are indexed in order, Cancel 0 and Sign in 1. Only Sign in confirms, and it exists
  // only when there is an account.
  co_return canSignIn && answer == 1;
}

std::string authPageAddress(const std::string& websiteUrl, const std::string& state, const std::string& language) {
  std::string base = websiteUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  char* escapedState = g_uri_escape_string(state.c_str(), nullptr, FALSE);
  std::string address = base + "/auth.html?app_state=" + escapedState + "&lang=" + (language == "zh" ? "zh" : "en");
  g_free(escapedState);
  return address;
}

Task<void> openAuthPage(ScreenContext* context, LoginFlowEnv env, std::string websiteUrl,
                        std::function<bool()> stillShown) {
  if (websiteUrl.empty()) co_return;  // no site: sign-in through it is not offered
  using namespace settings_keys;
  // The fresh state and its issue time are stored before the page opens, so handleLoginLink can
  // match a link that returns from it.
  const std::string state = newLoginState();
  co_await env.settings->setString(std::string(kLoginState), state);
  co_await env.settings->setString(std::string(kLoginStateIssuedAt), formatLocalIsoInstant(env.clock->now()));
  const std::string language = speaksChinese(*context) ? "zh" : "en";
  const std::string address = authPageAddress(websiteUrl, state, language);
  bool launched = false;
  try {
    // No registered launcher, a launch reporting failure, or a raised error all leave launched
    // false and lead to the manual card.
    auto launcher = context->view().registry().find<engine::UrlLauncher>();
    if (launcher) {
      Completion<engine::LaunchResult> done;
      launcher->launch(address, [done](engine::LaunchResult result) mutable { done.setValue(std::move(result)); });
      const engine::LaunchResult result = co_await done;
      launched = result.launched;
      if (!launched) debugLog("Sign-in page not opened: " + result.error);
    }
  } catch (...) {
    debugLog("Sign-in page not opened: " + describeCurrentException());
  }
  // The manual card is skipped when the browser opened or the screen is no longer shown.
  if (launched || (stillShown && !stillShown())) co_return;
  co_await showManualLoginDialog(context, env, std::move(websiteUrl), std::move(stillShown));
}

Task<void> showManualLoginDialog(ScreenContext* context, LoginFlowEnv env, std::string websiteUrl,
                                 std::function<bool()> stillShown) {
  std::string base = websiteUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  ModalResult<std::string> result;
  // The card and its field live exactly as long as the dialog.
  auto card = std::make_unique<ManualLoginCard>(speaksChinese(*context), base + "/auth.html", result);
  DialogOptions options;
  options.name = "manual-login-layer";
  auto shown = context->dialogs().present(card->widget(), result, options);
  // Focus goes to the field so the link can be pasted at once.
  card->field().grab_focus();
  const std::optional<std::string> text = co_await std::move(shown);
  card.reset();
  // No text means the card was cancelled.
  if (!text) co_return;
  co_await handleManualLogin(*text, context, std::move(env), std::move(stillShown));
}

Task<void> handleManualLogin(std::string text, ScreenContext* context, LoginFlowEnv env,
                             std::function<bool()> stillShown) {
  const bool chinese = speaksChinese(*context);
  std::string failure;
  try {
    GError* error = nullptr;
    // Only URI syntax is checked here. A parse failure raises a localized text that ends up after
    // "Login failed: ".
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED_FRAGMENT, &error);
    if (!uri) {
      g_error_free(error);
      throw std::invalid_argument(chinese ? "不是有效的链接" : "not a valid link");
    }
    g_uri_unref(uri);
    // With no configured backend the user is told about offline mode, and no failure message
    // follows.
    if (!env.backend || !env.backend->initialized()) {
      showMessage(context, stillShown,
                  chinese ? "未配置 Supabase，当前为本地离线模式" : "Supabase not configured — running in local offline mode");
      co_return;
    }
    // The whole pasted link's fragment goes to the client; anything it raises is reported below as
    // the failure reason.
    co_await env.backend->client()->signInWithFragment(linkFragment(text));
    showMessage(context, stillShown, chinese ? "登录成功！" : "Logged in successfully!");
    co_return;
  } catch (...) {
    failure = describeCurrentException();
  }
  // Reached only after an exception, since every other path returns inside the try.
  showMessage(context, stillShown, (chinese ? "登录失败" : "Login failed") + std::string(": ") + failure);
}

}  // namespace kelvara
