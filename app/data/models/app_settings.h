#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/data/models/theme_mode.h"

namespace kelvara {

// "system", "light" or "dark".
std::string_view themeModeName(ThemeMode mode);

// Stored settings texts by key; a key that was never stored is absent or maps to nothing.
using StoredSettings = std::map<std::string, std::optional<std::string>, std::less<>>;
// The texts to store, one entry per key, in the order they are written.
using SettingsEntries = std::vector<std::pair<std::string, std::string>>;

// The user's preferences. Each field bears the name of its settings key; the defaults below
// form the record used before the stored one has been loaded (hence `locale` "zh").
// The record checks no ranges: the numbers hold whatever integer was stored.
struct AppSettings {
  int64_t workDuration = 25;       // minutes
  int64_t breakDuration = 5;       // minutes
  int64_t longBreakDuration = 15;  // minutes
  int64_t longBreakInterval = 4;   // work periods per long break; 0 or less: never
  bool bellSoundEnabled = false;
  bool use12HourFormat = false;
  bool autostart = false;
  std::string locale = "zh";
  ThemeMode themeMode = ThemeMode::system;
  std::string pomodoroNotifyMode = "foreground";   // "foreground" or "system"
  std::optional<std::string> breakNotifyMode;      // with splitNotifyMode; absent: as above
  bool splitNotifyMode = false;
  std::string deadlineNotifyMode = "system";
  int64_t dateOnlyReminderDaysBefore = 0;  // negative: no default reminder
  int64_t dateOnlyReminderHour = 9;
  int64_t timeReminderDaysBefore = 0;  // negative: no default reminder
  int64_t timeReminderMinutesBefore = 30;
  std::string workBellSound = "bell";
  std::string breakBellSound = "bell";
  std::optional<std::string> workCompleteTitle;
  std::optional<std::string> workCompleteBody;
  std::optional<std::string> breakCompleteTitle;
  std::optional<std::string> breakCompleteBody;
  bool forceFocusOnPhaseEnd = true;

  // The fields copyWith can change; a field left empty keeps its value, so nothing can be
  // cleared this way. breakNotifyMode, splitNotifyMode and the notification texts always
  // keep what the store holds.
  struct Changes {
    std::optional<int64_t> workDuration;
    std::optional<int64_t> breakDuration;
    std::optional<int64_t> longBreakDuration;
    std::optional<int64_t> longBreakInterval;
    std::optional<bool> bellSoundEnabled;
    std::optional<bool> use12HourFormat;
    std::optional<bool> autostart;
    std::optional<std::string> locale;
    std::optional<ThemeMode> themeMode;
    std::optional<std::string> pomodoroNotifyMode;
    std::optional<std::string> deadlineNotifyMode;
    std::optional<int64_t> dateOnlyReminderDaysBefore;
    std::optional<int64_t> dateOnlyReminderHour;
    std::optional<int64_t> timeReminderDaysBefore;
    std::optional<int64_t> timeReminderMinutesBefore;
    std::optional<std::string> workBellSound;
    std::optional<std::string> breakBellSound;
    std::optional<bool> forceFocusOnPhaseEnd;
  };

  // The record of stored texts: every missing or malformed value gives its default, a missing
  // locale the device's, and a missing pomodoroNotifyMode comes from the legacy key
  // "pomodoroCompleteMode". Never throws on stored data; unknown keys are ignored.
  static AppSettings fromMap(const StoredSettings& stored);
  // The 24 keys with their texts, in field order; an absent text is written as "".
  SettingsEntries toMap() const;
  // For example settings.copyWith({.workDuration = 50}).
  AppSettings copyWith(const Changes& changes = {}) const;

  // The own notification texts, absent when not set or empty.
  std::optional<std::string> workCompleteTitleOrNull() const;
  std::optional<std::string> workCompleteBodyOrNull() const;
  std::optional<std::string> breakCompleteTitleOrNull() const;
  std::optional<std::string> breakCompleteBodyOrNull() const;

  bool operator==(const AppSettings&) const = default;
};

}  // namespace kelvara
