#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/shared_lifetime.h"
#include "app/base/task.h"
#include "app/data/local/app_database.h"
#include "app/data/local/settings_dao.h"
#include "app/data/models/app_settings.h"

namespace kelvara {

// The settings record in and out of the key/value table, and raw access to single keys for
// the parts that keep internal state there (settings_keys.h). Values are texts; the empty
// text stands for "not set". Nothing is announced: the settings notifier publishes the record.
class SettingsRepository : public SharedLifetime {
 public:
  // The keys `load` reads, in the order it reads them; "pomodoroCompleteMode" is an older
  // release's key, read to convert its value and never written.
  static constexpr std::array<std::string_view, 25> kRecordKeys{
      "workDuration",        "breakDuration",
      "longBreakDuration",   "longBreakInterval",
      "bellSoundEnabled",    "use12HourFormat",
      "autostart",           "locale",
      "themeMode",           "pomodoroNotifyMode",
      "breakNotifyMode",     "splitNotifyMode",
      "deadlineNotifyMode",  "pomodoroCompleteMode",
      "dateOnlyReminderDaysBefore", "dateOnlyReminderHour",
      "timeReminderDaysBefore",     "timeReminderMinutesBefore",
      "workBellSound",       "breakBellSound",
      "workCompleteTitle",   "workCompleteBody",
      "breakCompleteTitle",  "breakCompleteBody",
      "forceFocusOnPhaseEnd"};

  explicit SettingsRepository(AppDatabase& db);

  // The stored text, or none when the key was never written.
  Task<std::optional<std::string>> getString(std::string key) const;
  // The stored texts of `keys`, in their order, read together in one database call.
  Task<std::vector<std::optional<std::string>>> getStrings(std::vector<std::string> keys) const;
  // Inserts the key or replaces its value.
  Task<void> setString(std::string key, std::string value);
  // Stores every entry, in order, in one transaction: all of them or, on failure, none.
  // The timer writes its state this way, so a reader never sees half of it.
  Task<void> setStrings(SettingsEntries entries);

  // The record from its keys, read together in one database call; missing or malformed
  // values give their defaults. Fails only when the store does.
  Task<AppSettings> load() const;
  // The record as `load` gives it and the stored texts of `keys`, in their order, read
  // together in one database call.
  struct RecordAndStrings {
    AppSettings record;
    std::vector<std::optional<std::string>> strings;
  };
  Task<RecordAndStrings> loadWith(std::vector<std::string> keys) const;
  // Writes every key of the record in the record's order, in one transaction: all of them
  // or, on failure, none.
  Task<void> save(AppSettings settings);

 private:
  AppDatabase& _db;
  SettingsDao _dao;
};

}  // namespace kelvara
