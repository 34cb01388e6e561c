/*
 * Converts the settings record to and from its stored key-to-text map and applies partial changes
 * to it. fromMap reads every key through storedText, which treats a missing key and a key mapped
 * to nothing alike, then parses with small helpers whose fallbacks are the fields of a
 * default-constructed AppSettings. toMap writes every field back as text, with "true"/"false" for
 * booleans and "" for absent optional texts. A round trip through toMap and fromMap turns an
 * absent optional text into "" and back into absent, because nonEmptyText drops empty texts.
 */
#include "app/data/models/app_settings.h"

#include "app/data/models/decimal_integer.h"
#include "app/l10n/device_language.h"

namespace kelvara {
namespace {

// The stored text of a key, absent when the key is missing or maps to nothing.
const std::string* storedText(const StoredSettings& stored, std::string_view key) {
  // The lookup by string_view works without building a std::string because StoredSettings uses the
  // transparent std::less<>. The returned pointer points into the map, so it is valid only while
  // `stored` lives unchanged.
  const auto it = stored.find(key);
  return it != stored.end() && it->second ? &*it->second : nullptr;
}

// Any text parseDecimalInteger refuses gives the fallback: "25 ", "abc", "" and values beyond 64
// bits all do, while "+50" gives 50.
int64_t integerOr(const StoredSettings& stored, std::string_view key, int64_t fallback) {
  const std::string* text = storedText(stored, key);
  const auto value = text ? parseDecimalInteger(*text) : std::nullopt;
  return value.value_or(fallback);
}

// Only the exact text "true" counts; "TRUE", "1", an empty text and a missing key all give false.
bool isTrue(const StoredSettings& stored, std::string_view key) {
  const std::string* text = storedText(stored, key);
  return text && *text == "true";
}

// An empty stored text is kept here, unlike in nonEmptyTextOr; only a missing key gives the
// fallback.
std::string textOr(const StoredSettings& stored, std::string_view key, std::string fallback) {
  const std::string* text = storedText(stored, key);
  return text ? *text : std::move(fallback);
}

// An empty stored text also gives the fallback, so a stored "" for workBellSound reads as "bell".
std::string nonEmptyTextOr(const StoredSettings& stored, std::string_view key, std::string fallback) {
  const std::string* text = storedText(stored, key);
  return text && !text->empty() ? *text : std::move(fallback);
}

std::optional<std::string> nonEmptyText(const StoredSettings& stored, std::string_view key) {
  const std::string* text = storedText(stored, key);
  if (!text || text->empty()) return std::nullopt;
  return *text;
}

// Used by the OrNull accessors, so a field set to "" in code reads as absent there too.
std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return text;
}

// The current key wins whenever it is present, even when empty or holding an unknown value. Only
// without it is the legacy key read, where "notification" or "both" become "system" and anything
// else, or nothing, becomes "foreground".
std::string pomodoroNotifyModeOf(const StoredSettings& stored) {
  if (const std::string* text = storedText(stored, "pomodoroNotifyMode")) return *text;
  // Older releases kept the alert style under another key with a third value, "both".
  const std::string* legacy = storedText(stored, "pomodoroCompleteMode");
  return legacy && (*legacy == "notification" || *legacy == "both") ? "system" : "foreground";
}

// Any other text, an empty one, or a missing key gives ThemeMode::system.
ThemeMode themeModeOf(const StoredSettings& stored) {
  const std::string* text = storedText(stored, "themeMode");
  if (text && *text == "light") return ThemeMode::light;
  if (text && *text == "dark") return ThemeMode::dark;
  return ThemeMode::system;
}

// Pairs with isTrue, so a boolean written by toMap reads back as the same value.
const char* boolText(bool value) { return value ? "true" : "false"; }

// Only a change that holds a value overwrites the field; an empty optional keeps the copy's value.
template <typename T>
void apply(T& field, const std::optional<T>& change) {
  if (change) field = *change;
}

}  // namespace

// A value outside the three named cases matches no case and also reaches the final "system".
std::string_view themeModeName(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::light:
      return "light";
    case ThemeMode::dark:
      return "dark";
    case ThemeMode::system:
      break;
  }
  return "system";
}

// Each fallback below is the matching field of `defaults`, so changing a default in the header
// changes what a missing or malformed key reads as.
AppSettings AppSettings::fromMap(const StoredSettings& stored) {
  const AppSettings defaults;
  AppSettings s;
  s.workDuration = integerOr(stored, "workDuration", defaults.workDuration);
  s.breakDuration = integerOr(stored, "breakDuration", defaults.breakDuration);
  s.longBreakDuration = integerOr(stored, "longBreakDuration", defaults.longBreakDuration);
  s.longBreakInterval = integerOr(stored, "longBreakInterval", defaults.longBreakInterval);
  s.bellSoundEnabled = isTrue(stored, "bellSoundEnabled");
  s.use12HourFormat = isTrue(stored, "use12HourFormat");
  s.autostart = isTrue(stored, "autostart");
  // An empty stored locale stays empty; only a missing one asks the device.
  const std::string* locale = storedText(stored, "locale");
  s.locale = locale ? *locale : deviceLanguageCode();
  s.themeMode = themeModeOf(stored);
  s.pomodoroNotifyMode = pomodoroNotifyModeOf(stored);
  s.breakNotifyMode = nonEmptyText(stored, "breakNotifyMode");
  s.splitNotifyMode = isTrue(stored, "splitNotifyMode");
  // Read with textOr, so an empty stored text stays empty instead of becoming "system".
  s.deadlineNotifyMode = textOr(stored, "deadlineNotifyMode", defaults.deadlineNotifyMode);
  s.dateOnlyReminderDaysBefore =
      integerOr(stored, "dateOnlyReminderDaysBefore", defaults.dateOnlyReminderDaysBefore);
  s.dateOnlyReminderHour = integerOr(stored, "dateOnlyReminderHour", defaults.dateOnlyReminderHour);
  s.timeReminderDaysBefore =
      integerOr(stored, "timeReminderDaysBefore", defaults.timeReminderDaysBefore);
  s.timeReminderMinutesBefore =
      integerOr(stored, "timeReminderMinutesBefore", defaults.timeReminderMinutesBefore);
  s.workBellSound = nonEmptyTextOr(stored, "workBellSound", defaults.workBellSound);
  s.breakBellSound = nonEmptyTextOr(stored, "breakBellSound", defaults.breakBellSound);
  s.workCompleteTitle = nonEmptyText(stored, "workCompleteTitle");
  s.workCompleteBody = nonEmptyText(stored, "workCompleteBody");
  s.breakCompleteTitle = nonEmptyText(stored, "breakCompleteTitle");
  s.breakCompleteBody = nonEmptyText(stored, "breakCompleteBody");
  // Unlike the other switches this one is on unless something else than "true" was stored.
  const std::string* forceFocus = storedText(stored, "forceFocusOnPhaseEnd");
  s.forceFocusOnPhaseEnd = !forceFocus || *forceFocus == "true";
  return s;
}

// Every field is written, defaults included. forceFocusOnPhaseEnd written as "false" reads back as
// false, since fromMap turns it off only for a present text other than "true".
SettingsEntries AppSettings::toMap() const {
  return {
      {"workDuration", std::to_string(workDuration)},
      {"breakDuration", std::to_string(breakDuration)},
      {"longBreakDuration", std::to_string(longBreakDuration)},
      {"longBreakInterval", std::to_string(longBreakInterval)},
      {"bellSoundEnabled", boolText(bellSoundEnabled)},
      {"use12HourFormat", boolText(use12HourFormat)},
      {"autostart", boolText(autostart)},
      {"locale", locale},
      {"themeMode", std::string(themeModeName(themeMode))},
      {"pomodoroNotifyMode", pomodoroNotifyMode},
      {"breakNotifyMode", breakNotifyMode.value_or("")},
      {"splitNotifyMode", boolText(splitNotifyMode)},
      {"deadlineNotifyMode", deadlineNotifyMode},
      {"dateOnlyReminderDaysBefore", std::to_string(dateOnlyReminderDaysBefore)},
      {"dateOnlyReminderHour", std::to_string(dateOnlyReminderHour)},
      {"timeReminderDaysBefore", std::to_string(timeReminderDaysBefore)},
      {"timeReminderMinutesBefore", std::to_string(timeReminderMinutesBefore)},
      {"workBellSound", workBellSound},
      {"breakBellSound", breakBellSound},
      {"workCompleteTitle", workCompleteTitle.value_or("")},
      {"workCompleteBody", workCompleteBody.value_or("")},
      {"breakCompleteTitle", breakCompleteTitle.value_or("")},
      {"breakCompleteBody", breakCompleteBody.value_or("")},
      {"forceFocusOnPhaseEnd", boolText(forceFocusOnPhaseEnd)},
  };
}

// Fields that Changes lacks (breakNotifyMode, splitNotifyMode and the four notification texts)
// come through unchanged from the copy of *this.
AppSettings AppSettings::copyWith(const Changes& c) const {
  AppSettings s = *this;
  apply(s.workDuration, c.workDuration);
  apply(s.breakDuration, c.breakDuration);
  apply(s.longBreakDuration, c.longBreakDuration);
  apply(s.longBreakInterval, c.longBreakInterval);
  apply(s.bellSoundEnabled, c.bellSoundEnabled);
  apply(s.use12HourFormat, c.use12HourFormat);
  apply(s.autostart, c.autostart);
  apply(s.locale, c.locale);
  apply(s.themeMode, c.themeMode);
  apply(s.pomodoroNotifyMode, c.pomodoroNotifyMode);
  apply(s.deadlineNotifyMode, c.deadlineNotifyMode);
  apply(s.dateOnlyReminderDaysBefore, c.dateOnlyReminderDaysBefore);
  apply(s.dateOnlyReminderHour, c.dateOnlyReminderHour);
  apply(s.timeReminderDaysBefore, c.timeReminderDaysBefore);
  apply(s.timeReminderMinutesBefore, c.timeReminderMinutesBefore);
  apply(s.workBellSound, c.workBellSound);
  apply(s.breakBellSound, c.breakBellSound);
  apply(s.forceFocusOnPhaseEnd, c.forceFocusOnPhaseEnd);
  return s;
}

// These return the field only when it holds a non-empty text; the fields themselves may hold ""
// when set in code.
std::optional<std::string> AppSettings::workCompleteTitleOrNull() const { return nonEmpty(workCompleteTitle); }
std::optional<std::string> AppSettings::workCompleteBodyOrNull() const { return nonEmpty(workCompleteBody); }
std::optional<std::string> AppSettings::breakCompleteTitleOrNull() const { return nonEmpty(breakCompleteTitle); }
std::optional<std::string> AppSettings::breakCompleteBodyOrNull() const { return nonEmpty(breakCompleteBody); }

}  // namespace kelvara
