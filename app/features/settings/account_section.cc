/*
 * The Account group of the settings screen: a row for the account's state with log-in and log-out
 * buttons, a delete row, and nickname, country and anonymity rows with a note under them. Watches
 * on auth state and on the current profile, and each refresh, call _render, which sets every row
 * from accountRowsView and profileRowsView. Each user action starts a detached task that takes
 * copies of the user id, the services and a shared alive flag, so it can outlive the widget; after
 * each await it checks the flag before touching the screen. Profile changes are stored locally
 * first, then uploaded by a push whose failure is only logged.
 */
#include "app/features/settings/account_section.h"

#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/switch.h>

#include <deque>
#include <optional>

#include "app/base/log.h"
#include "app/base/providers/provider_container.h"
#include "app/core/auth/login_flow.h"
#include "app/core/theme_css.h"
#include "app/core/ui/dialog_host.h"
#include "app/core/ui/message_bar.h"
#include "app/core/ui/prompter.h"
#include "app/core/ui/screen_context.h"
#include "app/core/ui/sheet_host.h"
#include "app/data/local/app_database.h"
#include "app/data/local/database_provider.h"
#include "app/data/repositories/profile_repository.h"
#include "app/data/repositories/repository_providers.h"
#include "app/data/repositories/settings_providers.h"
#include "app/data/sync/sync_providers.h"
#include "app/data/sync/sync_service.h"
#include "app/data/repositories/profile_providers.h"
#include "app/data/sync/auth_providers.h"
#include "app/features/settings/account_title.h"
#include "app/features/settings/account_view_model.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_zh.h"
#include "app/l10n/country.h"

namespace kelvara {

namespace {

using Strings = std::shared_ptr<const AppLocalizations>;

// The left and right inset of rows and the note; tappable rows give their inner row 4 less.
constexpr int kRowIndent = 16;
constexpr Micros kSnackBarTime = std::chrono::seconds(4);

// Uploads the profile as a task of its own; the next synchronisation run retries a failure.
void kickPush(std::shared_ptr<SyncService> sync) {
  // The service comes in as a parameter, not a capture, so the coroutine frame owns its own copy
  // of the pointer for the whole upload.
  auto push = [](std::shared_ptr<SyncService> sync) -> Task<void> {
    try {
      co_await sync->pushProfile();
    } catch (...) {
      debugLog("Background pushProfile failed: " + describeCurrentException());
    }
  };
  detach(push(std::move(sync)), "Background pushProfile");
}

void addClass(Gtk::Widget& widget, const char* name) { widget.get_style_context()->add_class(name); }

// An icon, a title over a subtitle, and whatever the row puts at its right end.
class IconRow : public Gtk::Box {
 public:
  // The title label is owned by the caller and only packed here; it must be built before the row
  // and outlive it, which is why each owner declares its title label before its row.
  explicit IconRow(Gtk::Label& title) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16) {
    set_margin_start(kRowIndent);
    set_margin_end(kRowIndent);
    set_margin_top(8);
    set_margin_bottom(8);
    _icon.set_valign(Gtk::ALIGN_CENTER);
    title.set_xalign(0);
    addClass(title, textStyleClass(TextStyleRole::bodyLarge));
    subtitle.set_xalign(0);
    subtitle.set_line_wrap(true);
    addClass(subtitle, textStyleClass(TextStyleRole::bodySmall));
    addClass(subtitle, theme_class::hint);
    _texts.set_valign(Gtk::ALIGN_CENTER);
    _texts.pack_start(title, Gtk::PACK_SHRINK);
    _texts.pack_start(subtitle, Gtk::PACK_SHRINK);
    pack_start(_icon, Gtk::PACK_SHRINK);
    pack_start(_texts, Gtk::PACK_EXPAND_WIDGET);
  }
  void setIcon(const std::string& name) { _icon.set_from_icon_name(name, Gtk::ICON_SIZE_LARGE_TOOLBAR); }
  // Packed from the end, so it sits right of the texts, which take the spare width.
  void setTrailing(Gtk::Widget& trailing) {
    trailing.set_valign(Gtk::ALIGN_CENTER);
    pack_end(trailing, Gtk::PACK_SHRINK);
  }
  Gtk::Image& icon() { return _icon; }
  Gtk::Label subtitle;

 private:
  Gtk::Image _icon;
  Gtk::Box _texts{Gtk::ORIENTATION_VERTICAL, 2};
};

// A whole row that is one button: the nickname, country and delete rows.
class TappableRow : public Gtk::Button {
 public:
  // An empty trailingIcon leaves the row without an end image, as for the delete row.
  TappableRow(const std::string& name, const std::string& icon, const std::string& trailingIcon) : row(title) {
    set_name(name);
    set_relief(Gtk::RELIEF_NONE);
    addClass(*this, theme_class::listTile);
    row.set_margin_start(kRowIndent - 4);
    row.set_margin_end(kRowIndent - 4);
    row.setIcon(icon);
    if (!trailingIcon.empty()) {
      _trailing.set_from_icon_name(trailingIcon, Gtk::ICON_SIZE_BUTTON);
      row.setTrailing(_trailing);
    }
    add(row);
  }
  void show(const std::string& titleText, const std::string& subtitleText) {
    title.set_text(titleText);
    row.subtitle.set_text(subtitleText);
    // An empty subtitle hides its label, so it takes no room under the title.
    row.subtitle.set_visible(!subtitleText.empty());
    get_accessible()->set_name(titleText);
  }
  Gtk::Label title;
  IconRow row;

 private:
  Gtk::Image _trailing;
};

// The deletion's progress card: a tap outside does not close it, only the end of the work.
Task<void> showProgress(DialogHost* dialogs, Gtk::Spinner* spinner, ModalResult<bool> progress) {
  DialogOptions options;
  // A tap outside cannot close it, so only progress.finish() ends it.
  options.dismissible = false;
  options.name = "account-deleting-layer";
  co_await dialogs->present(*spinner, std::move(progress), std::move(options));
}

// The nickname dialog's card: the focused field and its two actions.
class NicknameCard : public Gtk::Box {
 public:
  NicknameCard(const AccountTexts& texts, const std::string& nickname, ModalResult<std::string> result)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), _result(std::move(result)) {
    set_name("nickname-dialog");
    set_margin_start(24);
    set_margin_end(24);
    set_margin_top(20);
    set_margin_bottom(16);
    _title.set_text(texts.nicknameDialogTitle);
    _title.set_xalign(0);
    addClass(_title, textStyleClass(TextStyleRole::titleLarge));
    _field.set_name("nickname-field");
    _field.set_text(nickname);
    _field.set_placeholder_text(texts.nicknameHint);
    _field.set_max_length(kNicknameFieldMaxChars);
    // Enter is handled by signal_activate below instead, where it saves just as the Save button
    // does.
    _field.set_activates_default(false);
    _field.get_accessible()->set_name(texts.nicknameDialogTitle);
    _cancel.set_label(texts.cancel);
    _cancel.set_relief(Gtk::RELIEF_NONE);
    addClass(_cancel, theme_class::textButton);
    _save.set_label(texts.save);
    addClass(_save, theme_class::filledButton);
    // Finishing with no text is the case _editNickname treats as cancelled.
    _cancel.signal_clicked().connect([this] { _result.finish(); });
    _save.signal_clicked().connect([this] { _result.finish(std::string(_field.get_text())); });
    _field.signal_activate().connect([this] { _result.finish(std::string(_field.get_text())); });
    _actions.set_halign(Gtk::ALIGN_END);
    _actions.pack_start(_cancel, Gtk::PACK_SHRINK);
    _actions.pack_start(_save, Gtk::PACK_SHRINK);
    pack_start(_title, Gtk::PACK_SHRINK);
    pack_start(_field, Gtk::PACK_SHRINK);
    pack_start(_actions, Gtk::PACK_SHRINK);
    show_all();
  }
  Gtk::Entry& field() { return _field; }

 private:
  ModalResult<std::string> _result;
  Gtk::Label _title;
  Gtk::Entry _field;
  Gtk::Box _actions{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button _cancel;
  Gtk::Button _save;
};

// The country picker's sheet: every country with its flag and name, in the language's order.
class CountrySheet : public Gtk::Box {
 public:
  CountrySheet(const std::string& title, const std::string& localeName, ModalResult<std::string> result)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), _result(std::move(result)) {
    set_name("country-picker");
    _title.set_text(title);
    _title.set_xalign(0);
    _title.set_margin_start(16);
    _title.set_margin_top(12);
    addClass(_title, textStyleClass(TextStyleRole::titleMedium));
    for (const std::string& code : countryCodesByName(countryCodes(), localeName)) {
      // A deque keeps each earlier button in place as new ones are added at the end, so the packed
      // widgets and the references to them stay valid.
      Gtk::Button& row = _rows.emplace_back();
      // The label is the flag then two spaces and the name, and the list is ordered by names in
      // the same locale.
      const std::string label = countryFlagEmoji(code) + "  " + countryDisplayName(code, localeName);
      row.set_label(label);
      row.set_name("country-" + code);
      row.set_relief(Gtk::RELIEF_NONE);
      addClass(row, theme_class::listTile);
      // After set_label the button's child is its label; it is left-aligned to match the other
      // tiles.
      if (auto* text = dynamic_cast<Gtk::Label*>(row.get_child())) text->set_xalign(0);
      // Each row captures its own code by value, so a click finishes with that country.
      row.signal_clicked().connect([this, code] { _result.finish(code); });
      _list.pack_start(row, Gtk::PACK_SHRINK);
    }
    _scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    _scroller.set_size_request(-1, 420);
    _scroller.add(_list);
    pack_start(_title, Gtk::PACK_SHRINK);
    pack_start(_scroller, Gtk::PACK_EXPAND_WIDGET);
    show_all();
  }

 private:
  ModalResult<std::string> _result;
  Gtk::Label _title;
  Gtk::ScrolledWindow _scroller;
  Gtk::Box _list{Gtk::ORIENTATION_VERTICAL};
  std::deque<Gtk::Button> _rows;
};

class AccountBody final : public SectionBody {
 public:
  AccountBody(ScreenContext& context, std::string websiteUrl)
      : _context(context), _websiteUrl(std::move(websiteUrl)), _accountRow(_plainTitle) {
    set_name("settings-account-body");
    _accountRow.set_name("account-row");
    _plainTitle.set_name("account-title-plain");
    _plainTitle.set_line_wrap(true);
    _fittedTitle.set_name("account-title");
    _logIn.set_name("account-log-in");
    addClass(_logIn, theme_class::filledButton);
    addClass(_logIn, "kv-tonal");
    _logOut.set_name("account-log-out");
    _logOut.set_relief(Gtk::RELIEF_NONE);
    addClass(_logOut, theme_class::textButton);
    _accountButtons.pack_start(_logIn, Gtk::PACK_SHRINK);
    _accountButtons.pack_start(_logOut, Gtk::PACK_SHRINK);
    _accountRow.setTrailing(_accountButtons);
    // The fitted title sits where the plain one is; only one of them shows.
    if (auto* texts = dynamic_cast<Gtk::Box*>(_plainTitle.get_parent())) {
      texts->pack_start(_fittedTitle, Gtk::PACK_SHRINK);
      texts->reorder_child(_fittedTitle, 0);
    }
    addClass(_deleteRow.title, "kv-account-danger");
    addClass(_deleteRow.row.icon(), "kv-account-danger");
    applySettingsStyle(_deleteRow.title);
    applySettingsStyle(_deleteRow.row.icon());

    _anonymityRow.set_name("profile-anonymity");
    _anonymityRow.setIcon("view-conceal-symbolic");
    _anonymity.set_name("profile-anonymity-switch");
    _anonymityRow.setTrailing(_anonymity);
    _note.set_name("profile-log-in-note");
    _note.set_xalign(0);
    _note.set_line_wrap(true);
    _note.set_margin_start(kRowIndent);
    _note.set_margin_end(kRowIndent);
    _note.set_margin_bottom(8);
    addClass(_note, "kv-account-note");
    applySettingsStyle(_note);

    for (Gtk::Widget* row : std::initializer_list<Gtk::Widget*>{&_accountRow, &_deleteRow, &_nicknameRow, &_countryRow,
                                                                 &_anonymityRow, &_note})
      pack_start(*row, Gtk::PACK_SHRINK);
    // Shown and hidden by the state alone; their own insides are shown now.
    for (Gtk::Widget* hidden : std::initializer_list<Gtk::Widget*>{&_logIn, &_logOut, &_deleteRow, &_note,
                                                                    &_fittedTitle, &_plainTitle}) {
      if (auto* container = dynamic_cast<Gtk::Container*>(hidden)) container->show_all_children();
      hidden->set_no_show_all(true);
    }

    _logIn.signal_clicked().connect([this] { runGuarded("Log in", [&] { _startLogIn(); }); });
    _logOut.signal_clicked().connect([this] { runGuarded("Log out", [&] { _logOutNow(); }); });
    _nicknameRow.signal_clicked().connect([this] { runGuarded("Nickname", [&] { _startNicknameEdit(); }); });
    _countryRow.signal_clicked().connect([this] { runGuarded("Country", [&] { _startCountryPick(); }); });
    _deleteRow.signal_clicked().connect([this] { runGuarded("Delete account", [&] { _startDeletion(); }); });
    // set_active inside _render also emits this signal; _showingSwitch filters that out, so only a
    // user toggle is stored.
    _anonymity.property_active().signal_changed().connect([this] {
      if (!_showingSwitch) runGuarded("Anonymity switch", [&] { _anonymityChanged(_anonymity.get_active()); });
    });

    ProviderContainer& container = _context.container();
    _authWatch = container.watch(authStateProvider, [this](const auto&) { runGuarded("Account rows", [&] { _render(); }); });
    _profileWatch =
        container.watch(currentProfileProvider, [this](const auto&) { runGuarded("Profile rows", [&] { _render(); }); });
  }

  // The flag is cleared first, so tasks that resume later stop before touching this object, and
  // the watches are dropped before any member is destroyed.
  ~AccountBody() override {
    *_alive = false;
    _authWatch.reset();
    _profileWatch.reset();
  }

  // Only the strings are kept; the settings argument is not read.
  void refresh(const AppSettings&, const Strings& strings) override {
    _strings = strings;
    _render();
  }

 private:
  // Without strings the texts are English and the locale is "en".
  bool _chinese() const { return _strings && isChineseStrings(*_strings); }
  std::string _localeName() const { return _chinese() ? "zh" : "en"; }

  // Loading and error both read as no auth state.
  std::optional<AuthStateSnapshot> _auth() {
    const auto& state = _context.container().read(authStateProvider);
    return state.hasValue() ? state.value() : std::nullopt;
  }

  std::optional<Profile> _profile() {
    const auto& state = _context.container().read(currentProfileProvider);
    return state.hasValue() ? *state.value() : std::nullopt;
  }

  void _render() {
    const bool zh = _chinese();
    const std::optional<AuthStateSnapshot> auth = _auth();
    const AccountRowsView account = accountRowsView(auth, zh, _websiteUrl);
    _accountRow.setIcon(account.iconName);
    _plainTitle.set_text(account.title);
    // Exactly one of the two titles shows, chosen by titleFits.
    _plainTitle.set_visible(!account.titleFits);
    _fittedTitle.setTitle(account.title);
    _fittedTitle.set_visible(account.titleFits);
    _accountRow.subtitle.set_text(account.subtitle);
    _logIn.set_label(account.logInLabel.value_or(""));
    _logIn.set_visible(account.logInLabel.has_value());
    _logOut.set_label(account.logOutLabel.value_or(""));
    _logOut.set_visible(account.logOutLabel.has_value());
    // The delete row gets an empty subtitle, so only its title shows.
    _deleteRow.show(account.deleteLabel.value_or(""), "");
    _deleteRow.set_visible(account.deleteLabel.has_value());

    const bool signedIn = account.kind == AccountRowsKind::signedIn;
    // The profile is read only when signed in; otherwise the profile rows are built from no
    // profile.
    const std::optional<Profile> profile = signedIn ? _profile() : std::nullopt;
    std::optional<std::string> countryName;
    if (profile && profile->country) countryName = countryDisplayName(*profile->country, _localeName());
    const ProfileRowsView rows = profileRowsView(signedIn, profile, zh, countryName);
    _nicknameRow.show(rows.nicknameTitle, rows.nickname);
    _countryRow.show(rows.countryTitle, rows.country);
    _anonymityTitle.set_text(rows.anonymityTitle);
    _anonymityRow.subtitle.set_text(rows.anonymitySubtitle);
    _anonymity.get_accessible()->set_name(rows.anonymityTitle);
    // The guard is raised around set_active only, so the signal it emits is not taken as a user
    // change.
    _showingSwitch = true;
    _anonymity.set_active(rows.anonymous);
    _showingSwitch = false;
    // Disabled rows ignore clicks, on top of the early returns in each handler.
    for (Gtk::Widget* row : std::initializer_list<Gtk::Widget*>{&_nicknameRow, &_countryRow, &_anonymityRow})
      row->set_sensitive(rows.enabled);
    _note.set_text(rows.logInNote.value_or(""));
    _note.set_visible(rows.logInNote.has_value());

    // Every action handler checks _signedInUser, so clearing it while signed out makes them return
    // early.
    _signedInUser = signedIn ? auth->user : std::nullopt;
    // The set-up runs once per user id for this body's lifetime: switching to another user runs it
    // again, but signing out and back in as the same user does not, as _bootstrappedUser is never
    // cleared.
    if (_signedInUser && _bootstrappedUser != _signedInUser->id) {
      // Once per user for as long as this screen lives, whether or not the group is open.
      _bootstrappedUser = _signedInUser->id;
      detach(_bootstrap(_alive, _signedInUser->id, _signedInUser, _sync(), _profiles()), "Profile set-up");
    }
  }

  std::shared_ptr<SyncService> _sync() { return _context.container().read(syncServiceProvider); }
  std::shared_ptr<ProfileRepository> _profiles() { return _context.container().read(profileRepoProvider); }

  // Pulls the remote profile (a failure is only logged), makes sure a local profile exists with a
  // default nickname, then fills a missing country from the locale guess and uploads it.
  static Task<void> _bootstrap(std::shared_ptr<bool> alive, std::string userId, std::optional<AuthUser> user,
                               std::shared_ptr<SyncService> sync, std::shared_ptr<ProfileRepository> profiles) {
    try {
      co_await sync->pullProfile();
    } catch (...) {
      debugLog("Bootstrap pullProfile failed: " + describeCurrentException());
    }
    // Checked after each await that follows a screen change, so a closed screen stops the set-up.
    if (!*alive) co_return;
    co_await profiles->ensure(userId, defaultNicknameFor(user));
    if (!*alive) co_return;
    const std::optional<Profile> profile = co_await profiles->find(userId);
    // A missing profile or one that already has a country ends here, so the guess never overwrites
    // a chosen country.
    if (!profile || profile->country) co_return;
    const std::optional<std::string> guess = guessCountryFromLocale();
    if (!guess) co_return;
    co_await profiles->updateCountry(userId, *guess);
    kickPush(sync);
  }

  void _anonymityChanged(bool on) {
    // Without a signed-in user a switch change is not stored.
    if (!_signedInUser) return;
    auto store = [](std::string userId, bool on, std::shared_ptr<SyncService> sync,
                    std::shared_ptr<ProfileRepository> profiles) -> Task<void> {
      co_await profiles->updateAnonymousInLeaderboard(userId, on);
      kickPush(sync);
    };
    detach(store(_signedInUser->id, on, _sync(), _profiles()), "Anonymity switch");
  }

  void _startNicknameEdit() {
    if (!_signedInUser) return;
    const std::optional<Profile> profile = _profile();
    // With no profile the dialog opens with an empty field.
    detach(_editNickname(_alive, &_context, _signedInUser->id, profile ? profile->nickname : "", _chinese(), _sync(),
                         _profiles()),
           "Nickname dialog");
  }

  static Task<void> _editNickname(std::shared_ptr<bool> alive, ScreenContext* context, std::string userId,
                                  std::string nickname, bool chinese, std::shared_ptr<SyncService> sync,
                                  std::shared_ptr<ProfileRepository> profiles) {
    const AccountTexts texts = accountTexts(chinese);
    ModalResult<std::string> result;
    // The card (and its field) lives until this work ends, also on failure.
    auto card = std::make_unique<NicknameCard>(texts, nickname, result);
    card->field().grab_focus();
    DialogOptions options;
    options.name = "nickname-dialog-layer";
    Task<std::optional<std::string>> shown = context->dialogs().present(*card, result, std::move(options));
    // Focus is asked for again once present() has taken the card.
    card->field().grab_focus();
    const std::optional<std::string> text = co_await std::move(shown);
    // No text means the dialog was cancelled; nothing is stored.
    if (!text) co_return;
    // The local update runs even if the screen closes meanwhile; only the messages below need it
    // open.
    const NicknameUpdateResult update = co_await profiles->updateNickname(userId, *text);
    if (!*alive) co_return;
    // A local error is shown and nothing is uploaded.
    if (update.error) {
      context->messageBar().showText(nicknameErrorMessage(update.error->kind, chinese), kSnackBarTime);
      co_return;
    }
    // Awaited here, not through kickPush, because its outcome says whether the nickname was taken
    // on the server.
    const ProfilePushOutcome outcome = co_await sync->pushProfile();
    if (*alive && outcome == ProfilePushOutcome::takenConflict)
      context->messageBar().showText(texts.nicknameTaken, kSnackBarTime);
  }

  void _startCountryPick() {
    if (!_signedInUser) return;
    detach(_pickCountry(_alive, &_context, _signedInUser->id, _chinese(), _sync(), _profiles()), "Country picker");
  }

  static Task<void> _pickCountry(std::shared_ptr<bool> alive, ScreenContext* context, std::string userId, bool chinese,
                                 std::shared_ptr<SyncService> sync, std::shared_ptr<ProfileRepository> profiles) {
    ModalResult<std::string> result;
    // The sheet's names and order follow the same two-letter choice as the strings.
    auto sheet = std::make_unique<CountrySheet>(accountTexts(chinese).countryPickerTitle, chinese ? "zh" : "en", result);
    SheetOptions options;
    options.name = "country-picker-layer";
    const std::optional<std::string> code = co_await context->sheets().present(*sheet, result, std::move(options));
    // A dismissed sheet gives no code and changes nothing.
    if (!code) co_return;
    // Not awaited by the rows: the store updates them when it has the country.
    auto store = [](std::string userId, std::string code, std::shared_ptr<SyncService> sync,
                    std::shared_ptr<ProfileRepository> profiles) -> Task<void> {
      co_await profiles->updateCountry(userId, code);
      kickPush(sync);
    };
    detach(store(userId, *code, sync, profiles), "Country update");
  }

  void _startDeletion() {
    if (!_signedInUser) return;
    detach(_deleteAccount(_alive, &_context, _signedInUser->id, accountTexts(_chinese()), _strings->cancel()),
           "Delete account");
  }

  // Asks, then deletes the account on the backend and the user's rows here. After the answer
  // it uses only what it took then, so it ends (and says so) even when the screen has gone.
  static Task<void> _deleteAccount(std::shared_ptr<bool> alive, ScreenContext* context, std::string userId,
                                   AccountTexts texts, std::string cancelLabel) {
    // Cancel is button 0 and confirm is button 1; only 1 goes on.
    Prompt prompt;
    prompt.title = texts.deleteTitle;
    prompt.text = texts.deleteWarning;
    prompt.buttons.push_back(PromptButton{cancelLabel, PromptButtonStyle::text});
    prompt.buttons.push_back(PromptButton{texts.deleteConfirm, PromptButtonStyle::error});
    const std::optional<int> answer = co_await context->prompter().ask(std::move(prompt));
    // A dismissed prompt gives no answer, which is not 1, so it also stops here.
    if (answer != 1 || !*alive) co_return;
    MessageBar& messages = context->messageBar();
    ProviderContainer& container = context->container();
    // The spinner lives in the coroutine frame until after progress.finish(), as showProgress
    // needs.
    Gtk::Spinner spinner;
    spinner.set_name("account-deleting");
    spinner.set_size_request(48, 48);
    spinner.set_margin_top(24);
    spinner.set_margin_bottom(24);
    spinner.set_margin_start(24);
    spinner.set_margin_end(24);
    spinner.start();
    spinner.show();
    ModalResult<bool> progress;
    // Detached so the deletion below goes on while the card is shown.
    detach(showProgress(&context->dialogs(), &spinner, progress), "Account deletion progress");
    try {
      // The backend account goes first; if that throws, the local rows are kept and the failure
      // message shows.
      co_await container.read(authServiceProvider)->deleteAccount();
      co_await container.read(dbProvider)->deleteUserRows(userId);
      // Invalidated so the settings are read again once the user's rows are gone.
      container.invalidate(settingsProvider);
      messages.showText(texts.deleted, kSnackBarTime);
    } catch (...) {
      debugLog("Account deletion failed: " + describeCurrentException());
      messages.showText(texts.deleteFailed, kSnackBarTime);
    }
    // Reached after success and failure alike, so the card that cannot be dismissed always closes.
    progress.finish();
  }

  void _startLogIn() {
    // The flow gets a copy of the flag through the lambda and can ask whether the screen still
    // exists.
    std::shared_ptr<bool> alive = _alive;
    // Not awaited: the flow runs on while the page opens in the browser.
    detach(openAuthPage(&_context, loginFlowEnvOf(_context.container()), _websiteUrl, [alive] { return *alive; }),
           "Log in");
  }

  // The rows change only through the auth-state watch, not here.
  void _logOutNow() { detach(_context.container().read(authServiceProvider)->signOut(), "Log out"); }

  ScreenContext& _context;
  std::string _websiteUrl;
  Strings _strings;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  Gtk::Label _plainTitle;
  AccountTitle _fittedTitle;
  IconRow _accountRow;
  Gtk::Box _accountButtons{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Button _logIn;
  Gtk::Button _logOut;
  TappableRow _deleteRow{"account-delete", "user-trash-symbolic", ""};
  TappableRow _nicknameRow{"profile-nickname", "user-info-symbolic", "document-edit-symbolic"};
  TappableRow _countryRow{"profile-country", "preferences-desktop-locale-symbolic", "pan-down-symbolic"};
  Gtk::Label _anonymityTitle;
  IconRow _anonymityRow{_anonymityTitle};
  Gtk::Switch _anonymity;
  // Raised by _render while it sets the switch.
  bool _showingSwitch = false;
  Gtk::Label _note;
  std::optional<AuthUser> _signedInUser;
  // The last user id whose set-up was started; it keeps the set-up to once per user.
  std::optional<std::string> _bootstrappedUser;
  Subscription _authWatch;
  Subscription _profileWatch;
};

}  // namespace

// The only way to create the body; the type stays local to this file.
std::unique_ptr<SectionBody> makeAccountBody(ScreenContext& context, std::string websiteUrl) {
  return std::make_unique<AccountBody>(context, std::move(websiteUrl));
}

}  // namespace kelvara
