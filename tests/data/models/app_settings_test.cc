/*
 * Tests how AppSettings converts to and from the stored string map. It covers the defaults,
 * missing and null keys, the legacy notify key, strict reading of numbers, booleans and texts,
 * round trips through toMap and fromMap, and copyWith. It also covers how the device language
 * follows locale names and the LANGUAGE variable. Most expectations rest on the fixed order in
 * which toMap lists its entries, which kKeysInOrder pins down.
 */
#include "app/data/models/app_settings.h"

#include <gtest/gtest.h>

#include "app/l10n/device_language.h"
#include "tests/data/models/models_test_support.h"
#include "tests/support/settings_samples.h"

namespace kelvara {
namespace {

using testing::ScopedEnv;

// The exact order of toMap's entries. Comparing whole vectors makes any reordering, added key or
// lost key fail, and the value lists below are read position by position against it.
const std::vector<std::string> kKeysInOrder = {
    "workDuration", "breakDuration", "longBreakDuration", "longBreakInterval", "bellSoundEnabled",
    "use12HourFormat", "autostart", "locale", "themeMode", "pomodoroNotifyMode", "breakNotifyMode",
    "splitNotifyMode", "deadlineNotifyMode", "dateOnlyReminderDaysBefore", "dateOnlyReminderHour",
    "timeReminderDaysBefore", "timeReminderMinutesBefore", "workBellSound", "breakBellSound",
    "workCompleteTitle", "workCompleteBody", "breakCompleteTitle", "breakCompleteBody",
    "forceFocusOnPhaseEnd"};

// Keeps only the values, in entry order, so a record's whole serialized form compares with one
// vector literal.
std::vector<std::string> valuesOf(const SettingsEntries& entries) {
  std::vector<std::string> values;
  for (const auto& [key, value] : entries) values.push_back(value);
  return values;
}

std::vector<std::string> keysOf(const SettingsEntries& entries) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : entries) keys.push_back(key);
  return keys;
}

// Defaults made without loading fix locale to zh; breakNotifyMode and the unset completion texts
// appear in the map as empty strings.
TEST(AppSettings, DefaultRecordBeforeLoadingSpeaksChinese) {
  const AppSettings defaults;
  const SettingsEntries entries = defaults.toMap();
  EXPECT_EQ(keysOf(entries), kKeysInOrder);
  EXPECT_EQ(valuesOf(entries),
            (std::vector<std::string>{"25", "5", "15", "4", "false", "false", "false", "zh", "system",
                                      "foreground", "", "false", "system", "0", "9", "0", "30", "bell",
                                      "bell", "", "", "", "", "true"}));
}

TEST(AppSettings, EmptyStoreGivesTheDefaultsWithTheDeviceLocale) {
  // An empty map gives every default except locale, which comes from deviceLanguageCode.
  const AppSettings loaded = AppSettings::fromMap({});
  EXPECT_EQ(loaded.locale, deviceLanguageCode());
  EXPECT_EQ(loaded, AppSettings{}.copyWith({.locale = deviceLanguageCode()}));
  EXPECT_EQ(loaded.pomodoroNotifyMode, "foreground");
  EXPECT_TRUE(loaded.forceFocusOnPhaseEnd);
  // A key that maps to nothing counts as missing.
  StoredSettings nulls;
  // Every known key present but holding nullopt must read exactly like the empty map.
  for (const auto& key : kKeysInOrder) nulls[key] = std::nullopt;
  EXPECT_EQ(AppSettings::fromMap(nulls), loaded);
}

TEST(AppSettings, LegacyAlertStyleKeyDecidesOnlyWhenTheNewKeyIsMissing) {
  struct Case {
    std::optional<std::string> current;
    std::optional<std::string> legacy;
    std::string mode;
  };
  // current is pomodoroNotifyMode and legacy is pomodoroCompleteMode. Here a legacy both or
  // notification gives system, any other legacy value or none gives foreground, and a present
  // current value, even an empty one, wins unchanged.
  const Case cases[] = {
      {std::nullopt, "both", "system"},        {std::nullopt, "notification", "system"},
      {std::nullopt, "foreground", "foreground"}, {std::nullopt, "sound", "foreground"},
      {std::nullopt, "", "foreground"},        {std::nullopt, std::nullopt, "foreground"},
      {"foreground", "both", "foreground"},    {"system", "foreground", "system"},
      {"", "both", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current.value_or("(missing)") + " / " + c.legacy.value_or("(missing)"));
    StoredSettings stored;
    // A missing optional leaves the key out of the map, rather than mapping it to nullopt.
    if (c.current) stored["pomodoroNotifyMode"] = c.current;
    if (c.legacy) stored["pomodoroCompleteMode"] = c.legacy;
    EXPECT_EQ(AppSettings::fromMap(stored).pomodoroNotifyMode, c.mode);
  }
}

TEST(AppSettings, StoredTextsAreReadStrictly) {
  struct Case {
    const char* key;
    const char* text;
    std::function<bool(const AppSettings&)> holds;
  };
  // Numbers count only as whole decimal integers in range, with an optional sign. A leading space,
  // a fraction, letters or an overflowing value fall back to the default (workDuration 25,
  // timeReminderMinutesBefore 30). Odd values such as -3 or an hour of 30 are kept as given.
  // Booleans are true only for the exact text true, so TRUE or 1 reads false, and an empty
  // forceFocusOnPhaseEnd reads false, not its default true. themeMode matches case-sensitively and
  // otherwise stays system.
  const Case cases[] = {
      {"workDuration", "abc", [](const AppSettings& s) { return s.workDuration == 25; }},
      {"workDuration", "", [](const AppSettings& s) { return s.workDuration == 25; }},
      {"workDuration", " 50", [](const AppSettings& s) { return s.workDuration == 25; }},
      {"workDuration", "50.0", [](const AppSettings& s) { return s.workDuration == 25; }},
      {"workDuration", "99999999999999999999", [](const AppSettings& s) { return s.workDuration == 25; }},
      {"workDuration", "0", [](const AppSettings& s) { return s.workDuration == 0; }},
      {"workDuration", "+50", [](const AppSettings& s) { return s.workDuration == 50; }},
      {"longBreakInterval", "-3", [](const AppSettings& s) { return s.longBreakInterval == -3; }},
      {"dateOnlyReminderDaysBefore", "-1", [](const AppSettings& s) { return s.dateOnlyReminderDaysBefore == -1; }},
      {"dateOnlyReminderHour", "30", [](const AppSettings& s) { return s.dateOnlyReminderHour == 30; }},
      {"timeReminderMinutesBefore", "x", [](const AppSettings& s) { return s.timeReminderMinutesBefore == 30; }},
      {"bellSoundEnabled", "true", [](const AppSettings& s) { return s.bellSoundEnabled; }},
      {"bellSoundEnabled", "TRUE", [](const AppSettings& s) { return !s.bellSoundEnabled; }},
      {"bellSoundEnabled", "1", [](const AppSettings& s) { return !s.bellSoundEnabled; }},
      {"splitNotifyMode", "true", [](const AppSettings& s) { return s.splitNotifyMode; }},
      {"forceFocusOnPhaseEnd", "", [](const AppSettings& s) { return !s.forceFocusOnPhaseEnd; }},
      {"forceFocusOnPhaseEnd", "false", [](const AppSettings& s) { return !s.forceFocusOnPhaseEnd; }},
      {"forceFocusOnPhaseEnd", "True", [](const AppSettings& s) { return !s.forceFocusOnPhaseEnd; }},
      {"themeMode", "dark", [](const AppSettings& s) { return s.themeMode == ThemeMode::dark; }},
      {"themeMode", "light", [](const AppSettings& s) { return s.themeMode == ThemeMode::light; }},
      {"themeMode", "Dark", [](const AppSettings& s) { return s.themeMode == ThemeMode::system; }},
      {"locale", "", [](const AppSettings& s) { return s.locale.empty(); }},
      {"locale", "en", [](const AppSettings& s) { return s.locale == "en"; }},
      {"deadlineNotifyMode", "", [](const AppSettings& s) { return s.deadlineNotifyMode.empty(); }},
      {"deadlineNotifyMode", "foreground", [](const AppSettings& s) { return s.deadlineNotifyMode == "foreground"; }},
      {"workBellSound", "", [](const AppSettings& s) { return s.workBellSound == "bell"; }},
      {"breakBellSound", "chime", [](const AppSettings& s) { return s.breakBellSound == "chime"; }},
      {"breakNotifyMode", "", [](const AppSettings& s) { return !s.breakNotifyMode; }},
      {"breakNotifyMode", "system", [](const AppSettings& s) { return s.breakNotifyMode == "system"; }},
      {"workCompleteTitle", "", [](const AppSettings& s) {
         // Empty texts differ by key: locale and deadlineNotifyMode keep the empty string, and
         // workBellSound falls back to bell. breakNotifyMode and the completion texts become
         // unset, as this title does both in the field and through workCompleteTitleOrNull.
         return !s.workCompleteTitle && !s.workCompleteTitleOrNull();
       }},
      {"workCompleteTitle", " ", [](const AppSettings& s) {
         // Whitespace is not trimmed; only an exactly empty text is dropped.
         return s.workCompleteTitle == " " && s.workCompleteTitleOrNull() == " ";
       }},
      {"breakCompleteBody", "Back to work", [](const AppSettings& s) {
         return s.breakCompleteBodyOrNull() == "Back to work";
       }},
  };
  // Each case loads a map holding only its one key, so every other field stays at its default.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = \"" + c.text + "\"");
    EXPECT_TRUE(c.holds(AppSettings::fromMap({{c.key, c.text}})));
  }
}

TEST(AppSettings, UnknownKeysAreIgnored) {
  // Other values kept in the same store, such as a timer phase or a sync cursor, must not change
  // the record.
  EXPECT_EQ(AppSettings::fromMap({{"timer_phase", "work"}, {"_sync_cursor_tasks", "12"}}),
            AppSettings::fromMap({}));
}

TEST(AppSettings, WhatIsStoredReadsBackTheSame) {
  const AppSettings s = testing::everyFieldChanged();

  // Copies toMap's strings into the optional-valued map that fromMap reads, as the store would
  // hand them back.
  const auto roundTrip = [](const AppSettings& record) {
    StoredSettings stored;
    for (const auto& [key, value] : record.toMap()) stored[key] = value;
    return AppSettings::fromMap(stored);
  };
  EXPECT_EQ(roundTrip(s), s);
  EXPECT_EQ(roundTrip(AppSettings{}), AppSettings{});

  // Empty texts are the ones that do not come back as they were.
  AppSettings empty = s;
  // The empty strings toMap writes read back under the empty-text rules: the bell sound returns to
  // bell and the two optional texts to unset.
  empty.workBellSound = "";
  empty.workCompleteTitle = "";
  empty.breakNotifyMode = "";
  const AppSettings back = roundTrip(empty);
  EXPECT_EQ(back.workBellSound, "bell");
  EXPECT_EQ(back.workCompleteTitle, std::nullopt);
  EXPECT_EQ(back.breakNotifyMode, std::nullopt);
}

TEST(AppSettings, CopyWithChangesOnlyTheGivenFields) {
  // Loaded so that three fields the copies below never pass hold non-default values, which every
  // copy must keep.
  AppSettings s = AppSettings::fromMap({{"breakNotifyMode", "system"},
                                        {"splitNotifyMode", "true"},
                                        {"workCompleteTitle", "Done"}});
  // Calling with no argument and calling with an empty argument must both return an equal record.
  EXPECT_EQ(s.copyWith(), s);
  EXPECT_EQ(s.copyWith({}), s);

  const AppSettings longer = s.copyWith({.workDuration = 50});
  AppSettings expected = s;
  expected.workDuration = 50;
  EXPECT_EQ(longer, expected);

  const AppSettings all = s.copyWith({.workDuration = 1,
                                      .breakDuration = 2,
                                      .longBreakDuration = 3,
                                      .longBreakInterval = 0,
                                      .bellSoundEnabled = true,
                                      .use12HourFormat = true,
                                      .autostart = true,
                                      .locale = "en",
                                      .themeMode = ThemeMode::light,
                                      .pomodoroNotifyMode = "system",
                                      .deadlineNotifyMode = "foreground",
                                      .dateOnlyReminderDaysBefore = -1,
                                      .dateOnlyReminderHour = 8,
                                      .timeReminderDaysBefore = 1,
                                      .timeReminderMinutesBefore = 5,
                                      .workBellSound = "chime",
                                      .breakBellSound = "class_end",
                                      .forceFocusOnPhaseEnd = false});
  // breakNotifyMode system, splitNotifyMode true and workCompleteTitle Done come through from s
  // untouched, while every passed field shows its new value.
  EXPECT_EQ(valuesOf(all.toMap()),
            (std::vector<std::string>{"1", "2", "3", "0", "true", "true", "true", "en", "light", "system",
                                      "system", "true", "foreground", "-1", "8", "1", "5", "chime",
                                      "class_end", "Done", "", "", "", "false"}));
}

TEST(DeviceLocale, LanguageOfTheLocaleName) {
  struct Case {
    const char* name;
    const char* code;
  };
  // In these cases a name reads as zh only when zh stands alone or is followed by _, -, . or @.
  // Any other language, C, POSIX, an empty name, or a longer code such as zhx gives en.
  for (const Case c : {Case{"zh_CN.UTF-8", "zh"}, Case{"zh_TW", "zh"}, Case{"zh", "zh"},
                       Case{"zh-Hans", "zh"}, Case{"zh@stroke", "zh"}, Case{"en_US.UTF-8", "en"},
                       Case{"de_DE", "en"}, Case{"C", "en"}, Case{"POSIX", "en"}, Case{"", "en"},
                       Case{"zhx", "en"}}) {
    EXPECT_EQ(appLanguageOfLocaleName(c.name), c.code) << c.name;
  }
}

TEST(DeviceLocale, FollowsTheEnvironment) {
  {
    // With LANGUAGE set for this block, fromMap with no locale picks up zh as well.
    ScopedEnv language("LANGUAGE", "zh_CN.UTF-8");
    EXPECT_EQ(deviceLanguageCode(), "zh");
    EXPECT_EQ(AppSettings::fromMap({}).locale, "zh");
  }
  // A list whose first entry is fr_FR gives en, though zh_CN follows later in it.
  ScopedEnv language("LANGUAGE", "fr_FR:zh_CN");
  EXPECT_EQ(deviceLanguageCode(), "en");
}

}  // namespace
}  // namespace kelvara
