/*
 * Drives the settings screen through a test fixture and checks what reaches the settings store.
 * Each test seeds a settings record, pushes the screen, opens the groups it needs, works the named
 * widgets, and then waits for the stored keys to change. `SettingsScreenTest` records every record
 * the settings provider publishes, so a test can tell a saved change apart from a merely redrawn
 * one. `PreviewAudio` installs, once per process, a player factory whose calls are logged, so the
 * sound previews can be checked. `SettingsRealInputTest` repeats some checks with the display's
 * real pointer, wheel and keyboard, and skips when those are unavailable.
 */
#include "app/features/settings/settings_screen.h"

#include <gtest/gtest.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/scale.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/base/completion.h"
#include "app/core/audio/audio_service.h"
#include "app/core/audio/plugin_audio_player.h"
#include "app/core/desktop/autostart_service.h"
#include "app/data/repositories/settings_providers.h"
#include "app/features/settings/setting_tiles.h"
#include "plugins/audio_player/audio_player_plugin.h"
#include "tests/support/audio_recording_player.h"
#include "tests/support/plugin_test_env.h"
#include "tests/support/real_input/real_input.h"
#include "tests/support/real_input/real_input_window.h"
#include "tests/support/screen_fixture.h"

namespace kelvara::testing {
namespace {

using namespace std::chrono_literals;
using Log = std::vector<std::string>;

// The process-wide audio service plays the previews; it gets, once, players of the audio
// plugin on a silent sink over tone files, each call written to a log. Kept for the whole
// run, as the service keeps its player.
struct PreviewAudio {
  // Holds the tone files; its path is the asset root the plugin is built over on the next line, so
  // it must be declared first.
  TempDir assets;
  plugins::AudioPlayerPlugin plugin{assets.path(), "fakesink"};
  // Shared with every player the factory makes, so calls from all previews, across all tests, land
  // in one growing log.
  std::shared_ptr<Log> log = std::make_shared<Log>();

  // Builds the single instance on first call. The object is never deleted, so the plugin that the
  // factory's players come from lives as long as the service that keeps them.
  static PreviewAudio& get() {
    static PreviewAudio* audio = [] {
      auto* made = new PreviewAudio;
      for (const char* id : {"bell", "class_start", "class_end", "big_bell", "chime"})
        writeToneWav(made->assets.prepareFile(std::string("sounds/") + id + ".wav"), 5s);
      // Every player the service asks for wraps a plugin player in a recorder that appends its
      // calls to `made->log`, for example "source sounds/chime.wav", "resume" or "pause".
      AudioService::instance().setPlayerFactory([made]() -> std::unique_ptr<AudioPlayer> {
        return std::make_unique<RecordingAudioPlayer>(
            std::make_unique<PluginAudioPlayer>(made->plugin.createPlayer()), made->log);
      });
      // The service keeps its player to the end, so only the files go then.
      std::atexit([] { std::filesystem::remove_all(PreviewAudio::get().assets.path()); });
      return made;
    }();
    return *audio;
  }
};

// Each test starts with `PreviewAudio` set up and with `records` listening to the settings
// provider.
class SettingsScreenTest : public ScreenTest {
 public:
  SettingsScreenTest() { PreviewAudio::get(); }
  // Saves still on their way finish before the database closes.
  void TearDown() override { settle(); }

  // Pins the locale to English before applying `change`, so the English texts the tests look for
  // are the ones shown. A `change` that sets `locale` itself still wins.
  void useSettings(std::function<AppSettings(AppSettings)> change) {
    changeSettings([change](AppSettings s) {
      s.locale = "en";
      return change(s);
    });
  }

  // Returns only once the preferences page is mapped. An ASSERT inside a helper ends only the
  // helper, so a failure is still recorded for the calling test.
  void openScreen() {
    pushSettingsScreen(context());
    pump();
    ASSERT_TRUE(waitUntil([&] {
      auto* page = findByName("settings-preferences");
      return page && page->get_mapped();
    }));
  }

  // Clicking a header toggles its group, so calling this twice closes the group again, as
  // `ClosingAGroupTakesItsRowsDown` relies on.
  void openGroup(const std::string& group) {
    auto* header = find<Gtk::Button>("settings-group-" + group + "-header");
    ASSERT_NE(header, nullptr) << group;
    click(*header);
  }

  template <typename W>
  W& widget(const std::string& name) {
    // Throws instead of returning null, so a missing widget fails the test with its name rather
    // than crashing on a dereference.
    W* found = find<W>(name);
    if (!found) throw std::runtime_error("no widget " + name);
    return *found;
  }

  bool stored(const std::string& name, const std::string& value) {
    // Polls until the stored text equals `value`, because saves finish asynchronously. A key that
    // is absent compares as `nullopt` and never matches.
    return waitUntil([&] { return key(name) == std::optional<std::string>(value); });
  }

  // Every record the notifier publishes (each one is also saved), by one field.
  std::vector<int64_t> published(std::function<int64_t(const AppSettings&)> field) {
    // Maps `records` in the order they arrived, so repeats and reversals of a drag show up in
    // sequence.
    std::vector<int64_t> values;
    for (const auto& record : records) values.push_back(field(record));
    return values;
  }

  std::vector<AppSettings> records;
  // Appends only states that carry a value; loading and error states are skipped. Tests clear this
  // vector just before the action they measure.
  Subscription recording = container().listen(settingsProvider, [this](const AsyncValue<AppSettings>& state) {
    if (state.hasValue()) records.push_back(*state.value());
  });
};

// One row of the control table: which group to open, which stored key to check, the text it must
// read afterwards, and the action that changes the control.
struct ControlCase {
  const char* group;
  const char* key;
  const char* value;
  std::function<void(SettingsScreenTest&)> change;
};

// Selecting by id fires the combo box's change handler, as a user's pick would.
void choose(Gtk::ComboBoxText& dropdown, const std::string& id) { dropdown.set_active_id(id); }

// Sets (a text) or unsets (nullptr) environment variables for one test, then puts them back.
class ScopedEnvironment {
 public:
  // For each name, the prior value (or `nullopt` if it was unset) is saved before it is
  // overwritten. A `nullptr` value unsets the variable.
  ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      _saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      if (value) setenv(name, value, 1); else unsetenv(name);
    }
  }
  // Restores in the same order the variables were set, putting back each old text or unsetting a
  // name that had none.
  ~ScopedEnvironment() {
    for (const auto& [name, old] : _saved) {
      if (old) setenv(name.c_str(), old->c_str(), 1); else unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> _saved;
};

TEST_F(SettingsScreenTest, EveryControlStoresItsKey) {
  useSettings([](AppSettings s) { return s; });
  openScreen();
  // All four groups are opened up front, because rows are built only while their group is open.
  for (const char* group : {"interface", "pomodoro", "deadline", "more"}) openGroup(group);

  auto dropdown = [](const char* name, const char* id) {
    return [name, id](SettingsScreenTest& t) { choose(t.widget<Gtk::ComboBoxText>(name), id); };
  };
  auto toggle = [](const char* name, bool on) {
    return [name, on](SettingsScreenTest& t) { t.widget<Gtk::Switch>(name).set_active(on); };
  };
  auto slide = [](const char* name, double value) {
    return [name, value](SettingsScreenTest& t) { t.widget<Gtk::Scale>(name).get_adjustment()->set_value(value); };
  };
  // The cases run in order against one screen, so each one starts from the state the previous one
  // left. For example, the bell tile click sees `bellSoundEnabled` already true and flips it to
  // false.
  const ControlCase cases[] = {
      {"interface", "themeMode", "dark", dropdown("theme-dropdown", "dark")},
      {"interface", "use12HourFormat", "true", toggle("use12hour-switch", true)},
      {"pomodoro", "forceFocusOnPhaseEnd", "false", toggle("force-focus-switch", false)},
      {"pomodoro", "bellSoundEnabled", "true", toggle("bell-sound-switch", true)},
      // A click on the row beside the switch flips the stored value back.
      {"pomodoro", "bellSoundEnabled", "false",
       [](SettingsScreenTest& t) { t.click(t.widget<Gtk::EventBox>("bell-sound-tile")); }},
      {"pomodoro", "pomodoroNotifyMode", "system", dropdown("pomodoro-mode-dropdown", "system")},
      {"deadline", "deadlineNotifyMode", "foreground", dropdown("deadline-mode-dropdown", "foreground")},
      {"deadline", "dateOnlyReminderDaysBefore", "1", dropdown("date-only-days", "1")},
      {"deadline", "dateOnlyReminderHour", "18", dropdown("date-only-hour", "18")},
      {"deadline", "timeReminderDaysBefore", "7", dropdown("timed-days", "7")},
      {"deadline", "timeReminderMinutesBefore", "120", dropdown("timed-minutes", "120")},
      {"more", "workDuration", "45", slide("work-duration-slider", 44)},
      {"more", "breakDuration", "12", slide("break-duration-slider", 12.3)},
      {"more", "longBreakDuration", "30", slide("long-break-duration-slider", 30)},
      {"more", "longBreakInterval", "6", slide("long-break-interval-slider", 5.5)},
      {"more", "workBellSound", "chime", dropdown("work-bell-dropdown", "chime")},
      {"more", "breakBellSound", "big_bell", dropdown("break-bell-dropdown", "big_bell")},
      // Last: it turns the whole page to Chinese.
      {"interface", "locale", "zh", dropdown("language-dropdown", "zh")},
  };
  // SCOPED_TRACE labels each failure with its group and key. The `<<` on the expectation prints
  // what was actually stored, or "(none)".
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.group) + " " + c.key);
    c.change(*this);
    pump();
    EXPECT_TRUE(stored(c.key, c.value)) << "stored: " << key(c.key).value_or("(none)");
  }
  // A Chinese group title confirms that the last case re-rendered the page in the new language.
  EXPECT_NE(findLabel("界面和显示"), nullptr);
  // Keys without a control on the page keep what they held.
  EXPECT_EQ(key("splitNotifyMode"), "false");
}

// Starts in system mode with force-focus off and the bell on, so the test can check that switching
// to in-app mode reveals the two hidden rows without changing either stored value.
TEST_F(SettingsScreenTest, InSystemModeOnlyTheAlertStyleRowShowsUntilInAppPopupIsChosen) {
  useSettings([](AppSettings s) {
    s.pomodoroNotifyMode = "system";
    s.forceFocusOnPhaseEnd = false;
    s.bellSoundEnabled = true;
    return s;
  });
  openScreen();
  openGroup("pomodoro");
  auto& forceFocus = widget<Gtk::Switch>("force-focus-switch");
  auto& bellTile = widget<Gtk::EventBox>("bell-sound-tile");
  // `get_is_drawable` means mapped and visible up the whole hierarchy, so a row hidden inside an
  // open group reads false.
  EXPECT_TRUE(widget<Gtk::ComboBoxText>("pomodoro-mode-dropdown").get_is_drawable());
  EXPECT_FALSE(forceFocus.get_is_drawable());
  EXPECT_FALSE(bellTile.get_is_drawable());
  EXPECT_EQ(widget<Gtk::ComboBoxText>("pomodoro-mode-dropdown").get_active_text(), "System notification");

  choose(widget<Gtk::ComboBoxText>("pomodoro-mode-dropdown"), "foreground");
  // The rows appear asynchronously after the mode change is saved and published, hence the wait
  // rather than a direct check.
  ASSERT_TRUE(waitUntil([&] { return forceFocus.get_is_drawable() && bellTile.get_is_drawable(); }));
  EXPECT_FALSE(forceFocus.get_active());
  EXPECT_TRUE(widget<Gtk::Switch>("bell-sound-switch").get_active());
  EXPECT_TRUE(stored("pomodoroNotifyMode", "foreground"));
  EXPECT_EQ(key("forceFocusOnPhaseEnd"), "false");
  EXPECT_EQ(key("bellSoundEnabled"), "true");
}

// Each drag moves the slider's adjustment in quarter steps, pumping events after every step, as a
// slow pointer drag would.
TEST_F(SettingsScreenTest, DraggingTheSlidersStoresEveryStepTheyPass) {
  useSettings([](AppSettings s) { return s; });
  openScreen();
  openGroup("more");
  auto drag = [&](const std::string& name, double from, double to) {
    auto adjustment = widget<Gtk::Scale>(name).get_adjustment();
    // The step's sign follows the direction, and the loop bound flips with it, so both endpoints
    // are visited. From 25 to 40 that is 61 positions: 25, 25.25, …, 40.
    const double step = from < to ? 0.25 : -0.25;
    for (double v = from; from < to ? v <= to : v >= to; v += step) {
      adjustment->set_value(v);
      pump();
    }
  };
  auto work = [](const AppSettings& s) { return s.workDuration; };
  auto rest = [](const AppSettings& s) { return s.breakDuration; };
  auto interval = [](const AppSettings& s) { return s.longBreakInterval; };

  records.clear();
  drag("work-duration-slider", 25, 40);
  // Only distinct rounded values are published. Positions that still round to 25 publish nothing,
  // and the work slider moves in fives, so three records appear.
  EXPECT_EQ(published(work), (std::vector<int64_t>{30, 35, 40}));
  EXPECT_TRUE(stored("workDuration", "40"));
  EXPECT_EQ(widget<Gtk::Label>("work-duration-value").get_text(), "40 min");

  records.clear();
  drag("break-duration-slider", 5, 30);
  drag("break-duration-slider", 30, 1);
  std::vector<int64_t> everyMinute;
  // Building the expected list: going up, 5→30 publishes 6 through 30 (25 records); coming back,
  // 30→1 publishes 29 through 1 (29 records). The 30 is not published twice.
  for (int64_t m = 6; m <= 30; ++m) everyMinute.push_back(m);
  for (int64_t m = 29; m >= 1; --m) everyMinute.push_back(m);
  EXPECT_EQ(published(rest), everyMinute);
  EXPECT_TRUE(stored("breakDuration", "1"));

  records.clear();
  drag("long-break-interval-slider", 4, 8);
  drag("long-break-interval-slider", 8, 2);
  // The same rule for the interval: four records up from 4, then six down from 8 to 2.
  EXPECT_EQ(published(interval), (std::vector<int64_t>{5, 6, 7, 8, 7, 6, 5, 4, 3, 2}));
  EXPECT_TRUE(stored("longBreakInterval", "2"));
  EXPECT_EQ(widget<Gtk::Label>("long-break-interval-value").get_text(), "2 pomodoros");
}

TEST_F(SettingsScreenTest, StoredValuesOutsideTheControlsStayStoredAndAreShown) {
  // Seeds values the controls cannot offer — 90 minutes, an unknown bell id and an hour outside
  // the list — to check they are shown as they are rather than clamped or replaced.
  useSettings([](AppSettings s) {
    s.workDuration = 90;
    s.workBellSound = "gong";
    s.dateOnlyReminderHour = 10;
    return s;
  });
  records.clear();
  openScreen();
  for (const char* group : {"interface", "pomodoro", "deadline", "more"}) openGroup(group);
  settle();
  EXPECT_EQ(widget<Gtk::Label>("work-duration-value").get_text(), "90 min");
  auto& bells = widget<Gtk::ComboBoxText>("work-bell-dropdown");
  // The drop-down takes on the unknown id, so both its id and its text read "gong".
  EXPECT_EQ(bells.get_active_id(), "gong");
  EXPECT_EQ(bells.get_active_text(), "gong");
  EXPECT_EQ(widget<Gtk::ComboBoxText>("date-only-hour").get_active_text(), "10:00");
  // Showing the record published nothing, so nothing was saved.
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(key("workDuration"), "90");
  EXPECT_EQ(key("workBellSound"), "gong");
  EXPECT_EQ(key("dateOnlyReminderHour"), "10");

  // Its preview names no file: nothing is loaded and the button keeps its speaker.
  const size_t callsBefore = PreviewAudio::get().log->size();
  click(widget<PreviewSoundButton>("work-bell-preview"));
  settle();
  const Log& log = *PreviewAudio::get().log;
  // The long cast turns the size_t count into an iterator offset for `begin() +`.
  EXPECT_EQ(std::count_if(log.begin() + long(callsBefore), log.end(),
                          [](const std::string& call) { return call.find("gong") != std::string::npos; }),
            0);
  EXPECT_FALSE(widget<PreviewSoundButton>("work-bell-preview").showsStop());
}

TEST_F(SettingsScreenTest, ChoosingEnglishTurnsTheTextsAtOnceAndKeepsTheGroupOpen) {
  // Uses `changeSettings` directly, because `useSettings` would force English.
  changeSettings([](AppSettings s) {
    s.locale = "zh";
    return s;
  });
  openScreen();
  ASSERT_NE(findLabel("偏好设置"), nullptr);
  openGroup("interface");
  choose(widget<Gtk::ComboBoxText>("language-dropdown"), "en");
  ASSERT_TRUE(waitUntil([&] { return findLabel("Interface & Display") != nullptr; }));
  EXPECT_NE(findLabel("Preferences"), nullptr);
  EXPECT_NE(findLabel("Launch at startup"), nullptr);
  EXPECT_EQ(findLabel("界面和显示"), nullptr);
  // The ASSERT guards the following lines, which go through `widget`, a helper that throws when
  // the dropdown is missing.
  ASSERT_NE(find<Gtk::ComboBoxText>("theme-dropdown"), nullptr);
  EXPECT_TRUE(widget<Gtk::ComboBoxText>("theme-dropdown").get_is_drawable());
  EXPECT_EQ(widget<Gtk::ComboBoxText>("theme-dropdown").get_active_text(), "System");
  EXPECT_TRUE(stored("locale", "en"));

  // Closing and opening the page again: every group starts closed, its rows not built.
  click(widget<Gtk::Button>("settings-close"));
  // Closing pops the only screen, leaving the navigator empty before it is reopened.
  ASSERT_EQ(navigator().depth(), 0u);
  openScreen();
  for (const char* row : {"theme-dropdown", "pomodoro-mode-dropdown", "date-only-days", "work-duration-slider"})
    EXPECT_EQ(findByName(row), nullptr) << row;
}

// An empty stored language speaks the device's: the texts and the language row both say so.
TEST_F(SettingsScreenTest, AnEmptyStoredLanguageShowsTheDevicesInTheLanguageRow) {
  // Clears the higher-priority locale variables so that only `LANG` decides the device language,
  // and restores all four when the test ends.
  ScopedEnvironment device({{"LANGUAGE", nullptr}, {"LC_ALL", nullptr}, {"LC_MESSAGES", nullptr},
                            {"LANG", "zh_CN.UTF-8"}});
  changeSettings([](AppSettings s) {
    s.locale = "";
    return s;
  });
  openScreen();
  ASSERT_NE(findLabel("偏好设置"), nullptr);
  openGroup("interface");
  // The row shows the device's language while the stored key stays empty, so nothing was written
  // back.
  EXPECT_EQ(widget<Gtk::ComboBoxText>("language-dropdown").get_active_id(), "zh");
  EXPECT_EQ(key("locale"), "");
}

// The default reminder hours are times of day: the 12-hour switch rewrites them.
TEST_F(SettingsScreenTest, TheTwelveHourSwitchRewritesTheDefaultReminderHours) {
  useSettings([](AppSettings s) {
    s.dateOnlyReminderHour = 18;
    return s;
  });
  openScreen();
  for (const char* group : {"interface", "deadline"}) openGroup(group);
  // With the 24-hour default the hour 18 reads "18:00"; after the switch the same stored hour must
  // read "6:00 PM".
  EXPECT_EQ(widget<Gtk::ComboBoxText>("date-only-hour").get_active_text(), "18:00");
  widget<Gtk::Switch>("use12hour-switch").set_active(true);
  EXPECT_TRUE(stored("use12HourFormat", "true"));
  EXPECT_TRUE(waitUntil(
      [&] { return widget<Gtk::ComboBoxText>("date-only-hour").get_active_text() == "6:00 PM"; }));
}

TEST_F(SettingsScreenTest, ClosingAGroupTakesItsRowsDown) {
  useSettings([](AppSettings s) { return s; });
  openScreen();
  openGroup("more");
  ASSERT_NE(findByName("work-duration-slider"), nullptr);
  openGroup("more");
  EXPECT_TRUE(waitUntil([&] { return findByName("work-duration-slider") == nullptr; }));
}

TEST_F(SettingsScreenTest, TheAutostartEntryComesAndGoesWithTheSwitch) {
  // `HOME` is pointed at a temporary folder so the autostart entry is written under it, and is put
  // back at the end.
  TempDir home;
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("HOME", home.path().c_str(), 1);
  AutostartService::instance().init("/opt/kelvara/kelvara");
  const std::filesystem::path folder = std::filesystem::path(home.path()) / ".config" / "autostart";
  // Counts only `.desktop` files in `$HOME/.config/autostart`, and counts zero when the folder
  // does not exist yet.
  auto entries = [&] {
    int count = 0;
    if (std::filesystem::exists(folder))
      for (const auto& entry : std::filesystem::directory_iterator(folder)) count += entry.path().extension() == ".desktop";
    return count;
  };

  useSettings([](AppSettings s) { return s; });
  openScreen();
  openGroup("interface");
  widget<Gtk::Switch>("autostart-switch").set_active(true);
  EXPECT_TRUE(waitUntil([&] { return entries() == 1; }));
  EXPECT_TRUE(stored("autostart", "true"));
  widget<Gtk::Switch>("autostart-switch").set_active(false);
  EXPECT_TRUE(waitUntil([&] { return entries() == 0; }));
  EXPECT_TRUE(stored("autostart", "false"));
  setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(SettingsScreenTest, OnlyThePreviewButtonWhoseOwnerIsPlayingShowsStop) {
  // The break bell is set to "chime" so the second preview must load `sounds/chime.wav`, which the
  // log check below looks for.
  useSettings([](AppSettings s) {
    s.breakBellSound = "chime";
    return s;
  });
  openScreen();
  // Opens the pomodoro group as well, because the reminder preview lives there. With all three
  // previews on screen, their faces can be compared.
  openGroup("pomodoro");
  openGroup("more");
  auto& work = widget<PreviewSoundButton>("work-bell-preview");
  auto& rest = widget<PreviewSoundButton>("break-bell-preview");
  auto& reminder = widget<PreviewSoundButton>("reminder-bell-preview");
  auto faces = [&] { return std::vector<bool>{work.showsStop(), rest.showsStop(), reminder.showsStop()}; };
  EXPECT_EQ(faces(), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(work.get_tooltip_text(), "Preview");

  click(work);
  ASSERT_TRUE(waitUntil([&] { return faces() == std::vector<bool>{true, false, false}; }));
  EXPECT_EQ(work.get_tooltip_text(), "Stop");
  click(rest);
  ASSERT_TRUE(waitUntil([&] { return faces() == std::vector<bool>{false, true, false}; }));
  // Starting the second preview ends with a "resume" call, and the work button's face falls back
  // to the speaker in the same wait.
  EXPECT_EQ(PreviewAudio::get().log->back(), "resume");
  EXPECT_NE(std::find(PreviewAudio::get().log->begin(), PreviewAudio::get().log->end(), "source sounds/chime.wav"),
            PreviewAudio::get().log->end());

  // Stop pauses the bell; the speaker returns once the service reports nobody playing.
  click(rest);
  ASSERT_TRUE(waitUntil([&] { return faces() == std::vector<bool>{false, false, false}; }));
  EXPECT_EQ(PreviewAudio::get().log->back(), "pause");
  EXPECT_EQ(rest.get_tooltip_text(), "Preview");
}

TEST_F(SettingsScreenTest, CustomDaysDialogTakesOneToSixtyAndTheDropdownShowsTheStoredValue) {
  useSettings([](AppSettings s) { return s; });
  openScreen();
  openGroup("deadline");
  auto& days = widget<Gtk::ComboBoxText>("date-only-days");
  choose(days, "-2");
  // Choosing the "-2" item opens a dialog layer instead of storing anything.
  ASSERT_EQ(layers().size(), 1u);
  // Behind the dialog the drop-down goes on showing the stored value.
  EXPECT_EQ(days.get_active_id(), "0");
  auto& field = widget<Gtk::Entry>("custom-days-field");
  EXPECT_TRUE(field.is_focus());
  EXPECT_EQ(field.get_text(), "1");
  // Each of these inputs is refused (out of the 1–60 range, not a number, or empty), and the
  // dialog stays open with one layer.
  for (const char* refused : {"0", "61", "abc", ""}) {
    SCOPED_TRACE(refused);
    field.set_text(refused);
    answerPrompt("OK");
    EXPECT_EQ(layers().size(), 1u);
  }
  field.set_text("");
  focus(field);
  // Spaces around the digits are accepted, so the input is trimmed before it is checked.
  typeText(" 14 ");
  answerPrompt("OK");
  ASSERT_TRUE(waitUntil([&] { return layers().size() == 0u; }));
  EXPECT_TRUE(stored("dateOnlyReminderDaysBefore", "14"));
  ASSERT_TRUE(waitUntil([&] { return days.get_active_text() == "14 days before"; }));

  // "Custom…" again opens with 14; a cancel changes nothing.
  choose(days, "-2");
  ASSERT_EQ(layers().size(), 1u);
  EXPECT_EQ(widget<Gtk::Entry>("custom-days-field").get_text(), "14");
  answerPrompt("Cancel");
  ASSERT_TRUE(waitUntil([&] { return layers().size() == 0u; }));
  EXPECT_EQ(days.get_active_id(), "14");
  EXPECT_EQ(key("dateOnlyReminderDaysBefore"), "14");

  // "No reminder" turns the neighbour off at once.
  auto& timedDays = widget<Gtk::ComboBoxText>("timed-days");
  EXPECT_TRUE(widget<Gtk::ComboBoxText>("timed-minutes").get_sensitive());
  // "-1" is the "No reminder" item; choosing it on the timed row disables that row's minutes
  // drop-down but leaves the date-only hour enabled.
  choose(timedDays, "-1");
  pump();
  EXPECT_FALSE(widget<Gtk::ComboBoxText>("timed-minutes").get_sensitive());
  EXPECT_TRUE(widget<Gtk::ComboBoxText>("date-only-hour").get_sensitive());
  EXPECT_TRUE(stored("timeReminderDaysBefore", "-1"));
  // Leaving a custom value takes its item away while the drop-down reports the pick.
  choose(days, "-1");
  pump();
  EXPECT_EQ(days.get_active_text(), "No reminder");
  EXPECT_FALSE(widget<Gtk::ComboBoxText>("date-only-hour").get_sensitive());
  EXPECT_TRUE(stored("dateOnlyReminderDaysBefore", "-1"));
  // Going back to "0" enables the hour drop-down again, so the hour's sensitivity follows only the
  // days value on its own row.
  choose(days, "0");
  pump();
  EXPECT_TRUE(widget<Gtk::ComboBoxText>("date-only-hour").get_sensitive());
}

// The page under the display's real pointer, wheel and keyboard.
class SettingsRealInputTest : public SettingsScreenTest {
 protected:
  // GTEST_SKIP in SetUp skips the test body. The ASSERT then places the window where real pointer
  // events reach it, before the input driver is created.
  void SetUp() override {
    SettingsScreenTest::SetUp();
    if (!RealInput::available()) GTEST_SKIP() << "no XTest on this display";
    ASSERT_TRUE(placeForRealInput(*this));
    // The driver pumps the main loop between events, so each synthetic input is handled before the
    // next one is sent.
    input = std::make_unique<RealInput>([this] { pump(); });
  }
  void TearDown() override {
    input.reset();
    SettingsScreenTest::TearDown();
  }
  void openEveryGroup() {
    for (const char* group : {"interface", "pomodoro", "deadline", "more"}) openGroup(group);
    settle();
    // A few extra main-loop turns let the opened rows be laid out, so the positions read later are
    // current.
    for (int i = 0; i < 5; ++i) pump();
  }
  // Finds the page's scrolled window by walking the widget tree, and throws if there is none.
  Gtk::ScrolledWindow& page() {
    auto scrollers = collect(widget<Gtk::Widget>("settings-preferences"),
                             [](Gtk::Widget& w) { return dynamic_cast<Gtk::ScrolledWindow*>(&w) != nullptr; });
    if (scrollers.empty()) throw std::runtime_error("no scroller in the page");
    return *dynamic_cast<Gtk::ScrolledWindow*>(scrollers.front());
  }
  // Scrolls the page (as the code does, not the wheel) until `control` lies in its upper half.
  void bringIntoView(Gtk::Widget& control) {
    Gtk::ScrolledWindow& scroller = page();
    int x = 0, y = 0;
    // Takes the control's y position inside the scrolled content. Setting the value to y − 150
    // leaves the control 150 pixels below the top of the view. For example, y = 400 scrolls to
    // 250, clamped to the range the adjustment allows.
    control.translate_coordinates(*scroller.get_child(), 0, 0, x, y);
    auto adjustment = scroller.get_vadjustment();
    adjustment->set_value(std::clamp(double(y) - 150, adjustment->get_lower(),
                                     adjustment->get_upper() - adjustment->get_page_size()));
    for (int i = 0; i < 5; ++i) pump();
  }
  // Wheel notches over `control`, towards the end of the page that has room.
  void wheelOver(Gtk::Widget& control, int notches) {
    auto adjustment = page().get_vadjustment();
    // `room` is the distance still scrollable downward. If it is smaller than the distance already
    // scrolled, the wheel turns up instead. For example, with upper 2000, page 600 and value 1200,
    // `room` is 200, so the wheel goes up.
    const double room = adjustment->get_upper() - adjustment->get_page_size() - adjustment->get_value();
    if (room < adjustment->get_value()) notches = -notches;
    const auto [x, y] = RealInput::pointIn(control);
    input->moveTo(x, y);
    input->wheel(notches);
    for (int i = 0; i < 5; ++i) pump();
    settle();
  }
  std::unique_ptr<RealInput> input;
};

TEST_F(SettingsRealInputTest, TheWheelOverAControlWithoutFocusScrollsThePageAndChangesNoSetting) {
  useSettings([](AppSettings s) {
    // Starts at 7 days so that a wheel notch reaching the control would open the custom dialog,
    // which the layer check would catch.
    s.timeReminderDaysBefore = 7;  // one notch down would be "Custom…"
    return s;
  });
  openScreen();
  openEveryGroup();
  // With no focused widget, no control should take the wheel for itself.
  window().unset_focus();
  const std::vector<std::string> keys = {"longBreakDuration", "workDuration", "themeMode", "timeReminderDaysBefore",
                                         "timeReminderMinutesBefore", "workBellSound"};
  std::vector<std::optional<std::string>> before;
  for (const auto& k : keys) before.push_back(key(k));
  records.clear();

  // Sliders get two notches; drop-downs get one, which is enough to change their pick.
  struct Case {
    const char* control;
    int notches;  // down, or up where the page has more room above
  };
  for (const Case c : {Case{"long-break-duration-slider", 2}, Case{"work-duration-slider", 2},
                       Case{"theme-dropdown", 1}, Case{"timed-days", 1}, Case{"timed-minutes", 1},
                       Case{"work-bell-dropdown", 1}}) {
    SCOPED_TRACE(c.control);
    Gtk::Widget& control = widget<Gtk::Widget>(c.control);
    bringIntoView(control);
    const double scrolledBefore = page().get_vadjustment()->get_value();
    wheelOver(control, c.notches);
    // Each notch must move the page, while `records` and the layer count show that the control
    // underneath stayed put.
    EXPECT_NE(page().get_vadjustment()->get_value(), scrolledBefore) << "the page did not scroll";
    EXPECT_TRUE(records.empty()) << "a setting moved";
    EXPECT_EQ(layers().size(), 0u) << "a dialog opened";
  }
  // The pointer resting over the page while the wheel runs it from the top to the bottom.
  page().get_vadjustment()->set_value(0);
  for (int i = 0; i < 5; ++i) pump();
  const auto [x, y] = RealInput::pointIn(page(), 0.6, 0.5);
  input->moveTo(x, y);
  // Forty notches down from the top, with the pointer over the page's interior, pass over many
  // controls on the way, and none of them may change.
  for (int notch = 0; notch < 40; ++notch) input->wheel(1);
  settle();
  EXPECT_GT(page().get_vadjustment()->get_value(), 0);
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(layers().size(), 0u);
  // Compares every watched key with its value before the wheel, including keys that had no stored
  // text.
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(key(keys[i]), before[i]) << keys[i];
}

TEST_F(SettingsRealInputTest, AFocusedControlTakesTheWheel) {
  useSettings([](AppSettings s) { return s; });
  openScreen();
  openEveryGroup();
  {
    // Once a control has focus, the wheel goes to the control: the page must not move, and the
    // stored value must leave the default "15".
    auto& slider = widget<Gtk::Scale>("long-break-duration-slider");
    bringIntoView(slider);
    slider.grab_focus();  // as Tab brings it there
    const double scrolledBefore = page().get_vadjustment()->get_value();
    records.clear();
    wheelOver(slider, 2);
    EXPECT_EQ(page().get_vadjustment()->get_value(), scrolledBefore);
    EXPECT_FALSE(records.empty());
    EXPECT_NE(key("longBreakDuration"), std::optional<std::string>("15"));
  }
  {
    auto& theme = widget<Gtk::ComboBoxText>("theme-dropdown");
    bringIntoView(theme);
    theme.grab_focus();
    records.clear();
    wheelOver(theme, 1);
    EXPECT_FALSE(records.empty());
    EXPECT_NE(key("themeMode"), std::optional<std::string>("system"));
  }
}

TEST_F(SettingsRealInputTest, APressOnAControlOfTheBellTileActsOnlyOnThatControl) {
  useSettings([](AppSettings s) {
    s.bellSoundEnabled = false;
    return s;
  });
  openScreen();
  openGroup("pomodoro");
  settle();
  auto& tile = widget<BellSoundTile>("bell-sound-tile");
  bringIntoView(tile);
  // Maps the flag to 0 or 1 so `published` can list it.
  auto bell = [](const AppSettings& s) { return int64_t(s.bellSoundEnabled); };

  records.clear();
  // Clicking the tile's preview button starts playback without toggling the setting, so nothing is
  // published and the stored key stays "false".
  input->click(tile.preview());
  ASSERT_TRUE(waitUntil([&] { return tile.preview().showsStop(); })) << "the preview did not start";
  settle();
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(key("bellSoundEnabled"), "false");
  input->click(tile.preview());  // stops it again
  ASSERT_TRUE(waitUntil([&] { return !tile.preview().showsStop(); }));

  records.clear();
  input->click(tile.toggle());
  ASSERT_TRUE(stored("bellSoundEnabled", "true"));
  settle();
  EXPECT_EQ(published(bell), (std::vector<int64_t>{1}));
  EXPECT_EQ(key("bellSoundEnabled"), "true");
  EXPECT_TRUE(tile.toggle().get_active());

  // The row beside the controls flips it.
  records.clear();
  // A click at 30% of the tile's width and height lands on the row itself, clear of its controls,
  // and publishes exactly one record flipping the flag back.
  input->click(tile, 0.3, 0.3);
  ASSERT_TRUE(stored("bellSoundEnabled", "false"));
  settle();
  EXPECT_EQ(published(bell), (std::vector<int64_t>{0}));
  EXPECT_FALSE(tile.toggle().get_active());
}

TEST_F(SettingsRealInputTest, TheCustomDaysFieldTakesAClickAndTheTypedDigits) {
  useSettings([](AppSettings s) { return s; });
  openScreen();
  openGroup("deadline");
  choose(widget<Gtk::ComboBoxText>("date-only-days"), "-2");
  auto& field = widget<Gtk::Entry>("custom-days-field");
  ASSERT_TRUE(waitUntil([&] { return field.get_mapped(); }));
  window().unset_focus();
  for (int i = 0; i < 5; ++i) pump();
  // Clicking at 90% of the field's width puts the cursor after the prefilled "1", so typing "4"
  // gives "14".
  input->click(field, 0.9);
  EXPECT_EQ(window().get_focus(), &field);
  input->type("4");
  for (int i = 0; i < 5; ++i) pump();
  EXPECT_EQ(field.get_text(), "14");
  answerPrompt("OK");
  EXPECT_TRUE(stored("dateOnlyReminderDaysBefore", "14"));
}

TEST_F(SettingsScreenTest, LooksFinishedAtTheSmallestWindowWithEveryGroupOpen) {
  useSettings([](AppSettings s) { return s; });
  openScreen();
  for (const char* group : {"interface", "pomodoro", "deadline"}) openGroup(group);
  auto image = screenshot("settings_open_groups");
  // Group titles in the primary colour.
  auto* title = findLabel("Interface & Display");
  ASSERT_NE(title, nullptr);
  // The group title's area must contain the primary colour, within a tolerance of 40.
  EXPECT_TRUE(areaHasColor(image, *title, primaryColor(), 40));
  // Nothing wider than the window.
  for (const char* name : {"theme-dropdown", "date-only-days", "timed-minutes", "bell-sound-switch"}) {
    auto& w = widget<Gtk::Widget>(name);
    int x = 0, y = 0;
    ASSERT_TRUE(w.translate_coordinates(window(), 0, 0, x, y)) << name;
    // The right edge of each widget, in window coordinates, must not pass `kWidth`.
    EXPECT_LE(x + w.get_allocated_width(), kWidth) << name;
  }
  // The longest texts, in Chinese, with the durations and bells open.
  choose(widget<Gtk::ComboBoxText>("language-dropdown"), "zh");
  ASSERT_TRUE(waitUntil([&] { return findLabel("更多设置") != nullptr; }));
  openGroup("pomodoro");
  openGroup("more");
  // Exactly one scroller is expected; it is scrolled to its end so the bell rows show in the
  // screenshot.
  auto scrollers = collect(widget<Gtk::Widget>("settings-preferences"),
                           [](Gtk::Widget& w) { return dynamic_cast<Gtk::ScrolledWindow*>(&w) != nullptr; });
  ASSERT_EQ(scrollers.size(), 1u);
  auto scroll = dynamic_cast<Gtk::ScrolledWindow*>(scrollers[0])->get_vadjustment();
  scroll->set_value(scroll->get_upper());
  screenshot("settings_more_zh");
  for (const char* name : {"work-duration-value", "work-bell-dropdown", "break-bell-preview", "timed-minutes"}) {
    auto& w = widget<Gtk::Widget>(name);
    int x = 0, y = 0;
    ASSERT_TRUE(w.translate_coordinates(widget<Gtk::Widget>("settings-preferences"), 0, 0, x, y)) << name;
    EXPECT_LE(x + w.get_allocated_width(), kWidth) << name;
  }
  // The About row leads to its page.
  click(widget<Gtk::Button>("settings-about-tile"));
  // The About page is pushed on top of settings, giving a depth of two.
  EXPECT_EQ(navigator().depth(), 2u);
  EXPECT_NE(findByName("about-screen"), nullptr);
}

// The settings record arrives when the test says, or never: its load fails.
struct HeldSettings final : SettingsNotifier {
  // The test keeps the completion and decides, by its value, whether the load succeeds or fails.
  explicit HeldSettings(std::shared_ptr<Completion<bool>> release) : release(std::move(release)) {}
  Task<AppSettings> build(Ref) override {
    // Copies the shared pointer into the coroutine frame, so the completion stays alive while
    // `build` is suspended on it.
    auto release = this->release;
    // `false` makes the load throw, and the screen shows this message after "Error: ".
    if (!co_await *release) throw std::runtime_error("the settings file is unreadable");
    AppSettings english;
    english.locale = "en";
    co_return english;
  }
  std::shared_ptr<Completion<bool>> release;
};

TEST_F(SettingsScreenTest, ASpinnerUntilTheFirstRecordAndTheErrorWhenItCannotLoadBothWithoutToolbar) {
  // Runs once with a load that succeeds and once with one that fails, each time in a fresh
  // container whose settings provider is replaced by `HeldSettings`.
  for (const bool loads : {true, false}) {
    SCOPED_TRACE(loads ? "loads" : "fails");
    auto release = std::make_shared<Completion<bool>>();
    ProviderContainer own({settingsProvider.overrideWith([release] { return std::make_shared<HeldSettings>(release); })});
    {
      // The context lives in an inner scope so the screen's ties to the container are gone before
      // `own.dispose()` runs.
      ScreenContext screens(own, view(), navigator(), messageBar());
      pushSettingsScreen(screens);
      pump();
      EXPECT_TRUE(widget<Gtk::Widget>("settings-loading").get_is_drawable());
      EXPECT_EQ(findByName("navigator-header"), nullptr);
      EXPECT_FALSE(widget<Gtk::Widget>("settings-close").get_is_drawable());
      release->setValue(loads);
      if (loads) {
        ASSERT_TRUE(waitUntil([&] { return widget<Gtk::Widget>("settings-close").get_is_drawable(); }));
        EXPECT_NE(findLabel("Preferences"), nullptr);
      } else {
        ASSERT_TRUE(waitUntil([&] { return widget<Gtk::Widget>("settings-error").get_is_drawable(); }));
        EXPECT_EQ(widget<Gtk::Label>("settings-error").get_text(), "Error: the settings file is unreadable");
        EXPECT_FALSE(widget<Gtk::Widget>("settings-close").get_is_drawable());
      }
      // Pops the screen so the next loop pass starts from an empty navigator.
      navigator().pop();
    }
    own.dispose();
  }
}

}  // namespace
}  // namespace kelvara::testing
