/*
 * Builds the settings screen: a Gtk::Stack that shows a spinner, an error text or the preferences
 * list according to the settings provider's state. The list holds five CollapsibleSections, each
 * given a factory for its body, and the About tile, with dividers between them. Every control
 * hands a SettingsChange to the apply function of the shared SettingTileContext, which passes it
 * to the settings notifier's patch. The constructor builds the widgets, shows them, then watches
 * the settings and the texts; each change of either runs render, which refreshes every section
 * with the current record and texts.
 */
#include "app/features/settings/settings_screen.h"

#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/stack.h>

#include <deque>
#include <exception>
#include <vector>

#include "app/base/log.h"
#include "app/base/providers/provider_container.h"
#include "app/core/app_theme.h"
#include "app/core/audio/audio_service.h"
#include "app/core/desktop/autostart_service.h"
#include "app/core/theme_css.h"
#include "app/core/ui/on_screen_spinner.h"
#include "app/core/ui/navigator.h"
#include "app/core/ui/screen_context.h"
#include "app/data/repositories/settings_providers.h"
#include "app/core/build_options.h"
#include "app/features/settings/account_section.h"
#include "app/features/settings/setting_tiles.h"
#include "app/features/settings/about_tile.h"
#include "app/features/settings/settings_section.h"
#include "app/l10n/app_localizations.h"
#include "app/data/repositories/locale_providers.h"

namespace kelvara {

namespace {

using Strings = std::shared_ptr<const AppLocalizations>;

// "Interface & Display": theme, language, 12-hour clock, launch at startup.
class InterfaceBody final : public SectionBody {
 public:
  // Each callback captures apply by value, so the rows keep their own copy of it.
  explicit InterfaceBody(const SettingTileContext& context)
      : _theme([apply = context.apply](const std::string& id) {
          // An id that is no theme mode applies nothing.
          if (auto mode = themeModeOfChoice(id)) apply(changeOf({.themeMode = *mode}));
        }),
        _language([apply = context.apply](const std::string& id) { apply(changeOf({.locale = id})); }),
        _use12Hour([apply = context.apply](bool on) { apply(changeOf({.use12HourFormat = on})); }),
        _autostart([apply = context.apply](bool on) {
          // The setting is stored first; then the desktop autostart entry is synced, detached like
          // the settings save.
          apply(changeOf({.autostart = on}));
          detach(AutostartService::instance().sync(on), "Autostart sync");
        }) {
    _theme.dropdown().set_name("theme-dropdown");
    _language.dropdown().set_name("language-dropdown");
    _use12Hour.toggle().set_name("use12hour-switch");
    _autostart.toggle().set_name("autostart-switch");
    // PACK_SHRINK keeps each row at its natural height, stacked in the order listed.
    for (Gtk::Widget* row : std::initializer_list<Gtk::Widget*>{&_theme, &_language, &_use12Hour, &_autostart})
      pack_start(*row, Gtk::PACK_SHRINK);
  }

  void refresh(const AppSettings& settings, const Strings& strings) override {
    _theme.setTitle(strings->theme());
    // Accessible names follow the current texts, so a screen reader hears the new language after a
    // switch.
    _theme.dropdown().get_accessible()->set_name(strings->theme());
    // The stored mode is selected through themeModeName, the name themeModeOfChoice converts back.
    _theme.dropdown().showChoices(themeChoices(*strings), std::string(themeModeName(settings.themeMode)));
    _language.setTitle(strings->language());
    _language.dropdown().get_accessible()->set_name(strings->language());
    // The language spoken: an empty or unknown stored code speaks the device's.
    _language.dropdown().showChoices(languageChoices(*strings), strings->localeName());
    _use12Hour.setTitle(strings->use12Hour());
    _use12Hour.toggle().get_accessible()->set_name(strings->use12Hour());
    _use12Hour.showValue(settings.use12HourFormat);
    _autostart.setTitle(strings->autostart());
    _autostart.toggle().get_accessible()->set_name(strings->autostart());
    _autostart.showValue(settings.autostart);
  }

 private:
  DropdownRow _theme;
  DropdownRow _language;
  SwitchRow _use12Hour;
  SwitchRow _autostart;
};

// The alert style row of both reminder groups.
class NotifyModeRow final : public DropdownRow {
 public:
  // Shared by both reminder groups; each passes its own callback, so a pick writes
  // pomodoroNotifyMode or deadlineNotifyMode.
  NotifyModeRow(std::function<void(const std::string&)> onChosen) : DropdownRow(std::move(onChosen)) {}
  void refresh(const std::string& mode, const AppLocalizations& strings) {
    setTitle(strings.notifyModeLabel());
    dropdown().get_accessible()->set_name(strings.notifyModeLabel());
    dropdown().showChoices(notifyModeChoices(strings), mode);
  }
};

// "Pomodoro end reminder": the alert style; in "foreground" mode also the focus lock and the
// reminder bell.
class PomodoroReminderBody final : public SectionBody {
 public:
  explicit PomodoroReminderBody(const SettingTileContext& context)
      : _mode([apply = context.apply](const std::string& id) { apply(changeOf({.pomodoroNotifyMode = id})); }),
        _forceFocus([apply = context.apply](bool on) { apply(changeOf({.forceFocusOnPhaseEnd = on})); }),
        _bell(context) {
    _mode.dropdown().set_name("pomodoro-mode-dropdown");
    _forceFocus.toggle().set_name("force-focus-switch");
    _bell.set_name("bell-sound-tile");
    _bell.toggle().set_name("bell-sound-switch");
    _bell.preview().set_name("reminder-bell-preview");
    pack_start(_mode, Gtk::PACK_SHRINK);
    pack_start(_forceFocus, Gtk::PACK_SHRINK);
    pack_start(_bell, Gtk::PACK_SHRINK);
  }

  void refresh(const AppSettings& settings, const Strings& strings) override {
    _mode.refresh(settings.pomodoroNotifyMode, *strings);
    _forceFocus.setTitle(strings->forceFocusLabel());
    _forceFocus.setSubtitle(strings->forceFocusSub());
    _forceFocus.toggle().get_accessible()->set_name(strings->forceFocusLabel());
    _forceFocus.showValue(settings.forceFocusOnPhaseEnd);
    _bell.refresh(settings, *strings);
    // The hidden rows are still refreshed above, so they show current values as soon as the mode
    // turns back to "foreground"; any other mode hides both.
    const bool foreground = settings.pomodoroNotifyMode == "foreground";
    _forceFocus.set_visible(foreground);
    _bell.set_visible(foreground);
  }

 private:
  NotifyModeRow _mode;
  SwitchRow _forceFocus;
  BellSoundTile _bell;
};

// "Todo deadline reminder": the alert style and the two default reminders.
class DeadlineReminderBody final : public SectionBody {
 public:
  explicit DeadlineReminderBody(const SettingTileContext& context)
      : _mode([apply = context.apply](const std::string& id) { apply(changeOf({.deadlineNotifyMode = id})); }),
        _allDay(ReminderTile::Kind::allDay, context),
        _timed(ReminderTile::Kind::timed, context) {
    _mode.dropdown().set_name("deadline-mode-dropdown");
    _allDay.days().set_name("date-only-days");
    _allDay.detail().set_name("date-only-hour");
    _timed.days().set_name("timed-days");
    _timed.detail().set_name("timed-minutes");
    applySettingsStyle(_header);
    pack_start(_mode, Gtk::PACK_SHRINK);
    pack_start(_header, Gtk::PACK_SHRINK);
    pack_start(_allDay, Gtk::PACK_SHRINK);
    pack_start(_timed, Gtk::PACK_SHRINK);
  }

  void refresh(const AppSettings& settings, const Strings& strings) override {
    _mode.refresh(settings.deadlineNotifyMode, *strings);
    _header.set_text(strings->defaultReminderTimeLabel());
    _allDay.refresh(settings, strings);
    _timed.refresh(settings, strings);
  }

 private:
  NotifyModeRow _mode;
  GroupHeader _header;
  ReminderTile _allDay;
  ReminderTile _timed;
};

// "More settings": the four durations and the two bells.
class MoreSettingsBody final : public SectionBody {
 public:
  // The slider tiles are built in enum order, which the names array below follows index by index.
  explicit MoreSettingsBody(const SettingTileContext& context)
      : _sliders{SliderTile(SliderSetting::workDuration, context.apply),
                 SliderTile(SliderSetting::breakDuration, context.apply),
                 SliderTile(SliderSetting::longBreakDuration, context.apply),
                 SliderTile(SliderSetting::longBreakInterval, context.apply)},
        _workBell(SoundPickerTile::Bell::work, context),
        _breakBell(SoundPickerTile::Bell::rest, context) {
    const char* names[] = {"work-duration", "break-duration", "long-break-duration", "long-break-interval"};
    // 4 is the size of both _sliders and names; a fifth slider needs an entry in each.
    for (size_t i = 0; i < 4; ++i) {
      _sliders[i].slider().set_name(std::string(names[i]) + "-slider");
      _sliders[i].valueLabel().set_name(std::string(names[i]) + "-value");
      pack_start(_sliders[i], Gtk::PACK_SHRINK);
    }
    _workBell.dropdown().set_name("work-bell-dropdown");
    _workBell.preview().set_name("work-bell-preview");
    _breakBell.dropdown().set_name("break-bell-dropdown");
    _breakBell.preview().set_name("break-bell-preview");
    pack_start(_workBell, Gtk::PACK_SHRINK);
    pack_start(_breakBell, Gtk::PACK_SHRINK);
  }

  void refresh(const AppSettings& settings, const Strings& strings) override {
    for (auto& slider : _sliders) slider.refresh(settings, *strings);
    _workBell.refresh(settings, *strings);
    _breakBell.refresh(settings, *strings);
  }

 private:
  // Kept in an array so refresh and the naming loop treat all four alike.
  SliderTile _sliders[4];
  SoundPickerTile _workBell;
  SoundPickerTile _breakBell;
};

// Rethrows the stored exception to read its message: a std::runtime_error("disk full") gives "disk
// full", and anything not derived from std::exception gives "unknown error".
std::string errorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

struct SettingsScreen::Page {
  // Members are initialised in declaration order, so context and tiles exist before the sections
  // and aboutTile that use them; the section factories capture this and reach tiles through it.
  explicit Page(ScreenContext& context)
      : context(context),
        tiles{context, AudioService::instance(),
              [&container = context.container()](SettingsChange change) {
                // Not awaited: the notifier publishes at once; a failed save is only logged.
                detach(container.notifier(settingsProvider).patch(std::move(change)), "Settings save");
              }},
        account("settings-group-account", [&context] { return makeAccountBody(context, buildOptions().websiteUrl); },
                true),
        interface("settings-group-interface", [this] { return std::make_unique<InterfaceBody>(tiles); }),
        pomodoro("settings-group-pomodoro", [this] { return std::make_unique<PomodoroReminderBody>(tiles); }),
        deadline("settings-group-deadline", [this] { return std::make_unique<DeadlineReminderBody>(tiles); }),
        more("settings-group-more", [this] { return std::make_unique<MoreSettingsBody>(tiles); }) {}

  // Sets up every widget and puts the Stack into screen; it must run before render, which switches
  // the Stack's visible child among the children added here.
  void build(SettingsScreen& screen) {
    spinner.set_name("settings-loading");
    spinner.set_halign(Gtk::ALIGN_CENTER);
    spinner.set_valign(Gtk::ALIGN_CENTER);
    spinner.set_size_request(32, 32);
    // Spins from the start, as the loading face shows until the first record arrives.
    spinner.setSpinning(true);
    error.set_name("settings-error");
    error.set_line_wrap(true);
    error.set_justify(Gtk::JUSTIFY_CENTER);
    error.set_halign(Gtk::ALIGN_CENTER);
    error.set_valign(Gtk::ALIGN_CENTER);
    error.set_margin_start(24);
    error.set_margin_end(24);

    title.set_xalign(0);
    title.set_ellipsize(Pango::ELLIPSIZE_END);
    title.get_style_context()->add_class(textStyleClass(TextStyleRole::titleLarge));
    close.set_name("settings-close");
    close.set_image_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
    close.set_relief(Gtk::RELIEF_NONE);
    close.get_style_context()->add_class(theme_class::iconButton);
    // Pops only while this screen is the navigator's top page, so a click handled after another
    // page was pushed over it does not close that page.
    close.signal_clicked().connect([&screen, this] {
      runGuarded("Settings close", [&] {
        if (context.navigator().topPage() == &screen) context.navigator().pop();
      });
    });
    toolbar.set_margin_start(16);
    toolbar.set_margin_end(4);
    toolbar.set_margin_top(4);
    toolbar.set_margin_bottom(4);
    toolbar.pack_start(title, Gtk::PACK_EXPAND_WIDGET);
    toolbar.pack_end(close, Gtk::PACK_SHRINK);

    // The About row with its update badge pushes the about screen.
    aboutTile.set_name("settings-about-tile");

    Gtk::Widget* entries[] = {&account, &interface, &pomodoro, &deadline, &more, &aboutTile};
    for (size_t i = 0; i < std::size(entries); ++i) {
      // A divider goes before every entry but the first, so six entries get five; a deque keeps
      // earlier separators in place as it grows, which the packed widgets rely on.
      if (i > 0) list.pack_start(dividers.emplace_back(), Gtk::PACK_SHRINK);
      list.pack_start(*entries[i], Gtk::PACK_SHRINK);
    }
    // Blank space of 24 pixels below the last entry.
    closingSpace.set_size_request(-1, 24);
    list.pack_start(closingSpace, Gtk::PACK_SHRINK);
    // Never a horizontal scrollbar; a vertical one only when the list is taller than the view.
    scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller.set_vexpand(true);
    scroller.add(list);
    preferences.pack_start(toolbar, Gtk::PACK_SHRINK);
    preferences.pack_start(scroller, Gtk::PACK_EXPAND_WIDGET);
    preferences.set_name("settings-preferences");

    // The Stack's three faces, chosen by render.
    states.add(spinner, "loading");
    states.add(error, "failed");
    states.add(preferences, "loaded");
    states.set_vexpand(true);
    screen.pack_start(states, Gtk::PACK_EXPAND_WIDGET);
  }

  // Runs on each change of the settings or of the texts and reads both providers anew each time,
  // so a language change retitles every section.
  void render() {
    const AsyncValue<AppSettings>& state = context.container().read(settingsProvider);
    // A held record is checked first, so it wins over an error, and either wins over loading.
    if (state.hasValue()) {
      // Also while a reload runs: the page goes on showing the record it has.
      const Strings strings = context.container().read(stringsProvider);
      const AppSettings& settings = *state.value();
      title.set_text(strings->preferencesTitle());
      close.set_tooltip_text(strings->close());
      close.get_accessible()->set_name(strings->close());
      account.refresh(strings->sectionAccount(), settings, strings);
      interface.refresh(strings->sectionInterfaceDisplay(), settings, strings);
      pomodoro.refresh(strings->sectionPomodoroEndReminder(), settings, strings);
      deadline.refresh(strings->sectionDeadlineReminder(), settings, strings);
      more.refresh(strings->moreSettingsSection(), settings, strings);
      states.set_visible_child(preferences);
    } else if (state.hasError()) {
      // The prefix stays untranslated; the message comes from errorText.
      error.set_text("Error: " + errorText(state.error()));
      states.set_visible_child(error);
    } else {
      states.set_visible_child(spinner);
    }
  }

  ScreenContext& context;
  SettingTileContext tiles;
  Gtk::Stack states;
  OnScreenSpinner spinner;
  Gtk::Label error;
  Gtk::Box preferences{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box toolbar{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Label title;
  Gtk::Button close;
  Gtk::ScrolledWindow scroller;
  Gtk::Box list{Gtk::ORIENTATION_VERTICAL};
  std::deque<Gtk::Separator> dividers;
  CollapsibleSection account;
  CollapsibleSection interface;
  CollapsibleSection pomodoro;
  CollapsibleSection deadline;
  CollapsibleSection more;
  AboutTile aboutTile{context};
  Gtk::Box closingSpace;
  Subscription settingsWatch;
  Subscription stringsWatch;
};

SettingsScreen::SettingsScreen(ScreenContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), _page(std::make_unique<Page>(context)) {
  set_name("settings-screen");
  _page->build(*this);
  // Shows every child now, before any watch exists to run render, so the rows render hides stay
  // hidden.
  show_all();
  // Each watch re-renders the whole page through _page, which the destructor takes into account.
  _page->settingsWatch =
      context.container().watch(settingsProvider, [this](const auto&) { runGuarded("Settings page", [&] { _page->render(); }); });
  _page->stringsWatch =
      context.container().watch(stringsProvider, [this](const auto&) { runGuarded("Settings page", [&] { _page->render(); }); });
}

SettingsScreen::~SettingsScreen() {
  // Drops both watches first, while _page is still whole, since their callbacks call
  // _page->render().
  _page->settingsWatch.reset();
  _page->stringsWatch.reset();
}

void pushSettingsScreen(ScreenContext& context) {
  // ownToolbar is set because build gives the screen its own title and close button.
  context.navigator().push(std::make_unique<SettingsScreen>(context), {.ownToolbar = true});
}

}  // namespace kelvara
