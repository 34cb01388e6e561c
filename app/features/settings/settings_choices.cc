/*
 * Turns settings values into the Preferences page's drop-down items, slider numbers and
 * custom-days input, and builds the SettingsChange closures its controls apply. Item ids are the
 * stored values as text; a stored value the fixed list lacks is put in front by
 * withStoredValueFirst so it can still be selected. The functions keep no state, so the order of
 * calls does not matter.
 */
#include "app/features/settings/settings_choices.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_extras.h"

namespace kelvara {

namespace {

// One bell of the picker: its stored id and its label in each language.
struct BellSound {
  const char* id;
  const char* english;
  const char* chinese;
};

constexpr BellSound kBellSounds[] = {
    {"bell", "Mechanical Bell", "机械铃声"},     {"class_start", "School Start Bell", "上课铃"},
    {"class_end", "School End Bell", "下课铃"}, {"big_bell", "Deep Bell", "铜铃"},
    {"chime", "Chime", "清脆提示音"},
};

constexpr int64_t kReminderHours[] = {9, 12, 18, 21};
constexpr int64_t kReminderMinutes[] = {0, 15, 30, 60, 120};

// An all-blank text comes back empty, which parseCustomDays then rejects.
std::string_view trimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Puts a stored value the fixed items do not list in front, so it is shown as it is.
ChoiceItems withStoredValueFirst(ChoiceItems items, std::string id, std::string label) {
  // Matches on id text only: a stored hour 9 gives "9" and is found, a stored 10 gives "10" and is
  // inserted first.
  const bool listed = std::any_of(items.begin(), items.end(), [&](const ChoiceItem& item) { return item.id == id; });
  if (!listed) items.insert(items.begin(), ChoiceItem{std::move(id), std::move(label)});
  return items;
}

}  // namespace

std::string pickText(const AppLocalizations& strings, std::string_view english, std::string_view chinese) {
  // Only the prefix decides, so "zh" and "zh_CN" both take the Chinese text and any other locale
  // the English.
  return std::string(std::string_view(strings.localeName()).starts_with("zh") ? chinese : english);
}

ChoiceItems themeChoices(const AppLocalizations& strings) {
  return {{"system", strings.themeSystem()}, {"light", strings.themeLight()}, {"dark", strings.themeDark()}};
}

std::optional<ThemeMode> themeModeOfChoice(std::string_view id) {
  // Goes back through themeModeName, the same name InterfaceBody passes as the selected id.
  for (ThemeMode mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark})
    if (themeModeName(mode) == id) return mode;
  return std::nullopt;
}

ChoiceItems languageChoices(const AppLocalizations& strings) {
  return {{"zh", strings.langZh()}, {"en", strings.langEn()}};
}

ChoiceItems notifyModeChoices(const AppLocalizations& strings) {
  return {{"foreground", pickText(strings, "In-app popup", "App 弹窗")},
          {"system", pickText(strings, "System notification", "系统通知")}};
}

ChoiceItems bellSoundChoices(const AppLocalizations& strings, std::string_view currentId) {
  ChoiceItems items;
  for (const auto& sound : kBellSounds) items.push_back({sound.id, pickText(strings, sound.english, sound.chinese)});
  // An unknown stored id is labelled by the id itself, since no translated name exists for it.
  return withStoredValueFirst(std::move(items), std::string(currentId), std::string(currentId));
}


ChoiceItems reminderHourChoices(const AppLocalizations& strings, int64_t currentHour, bool use12Hour) {
  ChoiceItems items;
  for (int64_t hour : kReminderHours)
    items.push_back({std::to_string(hour), reminderHourLabel(strings, int(hour), use12Hour)});
  return withStoredValueFirst(std::move(items), std::to_string(currentHour),
                              reminderHourLabel(strings, int(currentHour), use12Hour));
}

ChoiceItems reminderMinutesChoices(const AppLocalizations& strings, int64_t currentMinutes) {
  ChoiceItems items = {{"0", strings.reminderMinutes0()},
                       {"15", strings.reminderMinutes15()},
                       {"30", strings.reminderMinutes30()},
                       {"60", strings.reminderMinutes60()},
                       {"120", strings.reminderMinutes120()}};
  // A stored 45 adds an item "45" labelled "45" plus the minutes unit, ahead of the five fixed
  // ones.
  return withStoredValueFirst(std::move(items), std::to_string(currentMinutes),
                              std::to_string(currentMinutes) + " " + strings.minutesUnit());
}

// kCustomDaysItem and any other negative but -1 also count as custom.
bool isCustomDays(int64_t days) { return days != kNoReminderDays && days != 0 && days != 1 && days != 7; }

ChoiceItems daysBeforeChoices(const AppLocalizations& strings, int64_t currentDays) {
  ChoiceItems items = {{"-1", strings.noReminder()},
                       {"0", strings.reminderDaysSameDay()},
                       {"1", strings.reminderDaysOneDay()},
                       {"7", strings.reminderDaysOneWeek()}};
  // For a stored 3 the ids are -1, 0, 1, 7, 3, -2; for a stored 7 nothing is added.
  if (isCustomDays(currentDays))
    items.push_back({std::to_string(currentDays), strings.reminderDaysNBefore(int(currentDays))});
  items.push_back({std::to_string(kCustomDaysItem), strings.reminderDaysCustom()});
  return items;
}

// A stored 3 opens the dialog at 3; a stored 7 or -1 opens it at 1.
int64_t customDaysInitial(int64_t currentDays) { return isCustomDays(currentDays) ? currentDays : 1; }

std::string customDaysFieldText(int64_t initial) { return initial < 1 ? std::string() : std::to_string(initial); }

std::optional<int64_t> parseCustomDays(std::string_view text) {
  const std::string_view digits = trimBlanks(text);
  if (digits.empty()) return std::nullopt;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars takes no plus sign and flags overflow as an error; trailing text such as "12a"
  // leaves end short of the text's end and is refused.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  // So "-3", "0" and "61" parse but are refused here.
  if (value < 1 || value > 60) return std::nullopt;
  return value;
}

SliderRange sliderRange(SliderSetting setting) {
  switch (setting) {
    case SliderSetting::workDuration: return {5, 60, 5};
    case SliderSetting::breakDuration: return {1, 30, 1};
    case SliderSetting::longBreakDuration: return {5, 60, 5};
    case SliderSetting::longBreakInterval: return {2, 8, 1};
  }
  // Reached only for a value outside the enum; the step of 1 keeps snapSliderPosition's division
  // defined.
  return {0, 0, 1};
}

std::string sliderTitle(const AppLocalizations& strings, SliderSetting setting) {
  switch (setting) {
    case SliderSetting::workDuration: return strings.workDuration();
    case SliderSetting::breakDuration: return strings.breakDuration();
    case SliderSetting::longBreakDuration: return strings.longBreakDuration();
    case SliderSetting::longBreakInterval: return strings.longBreakInterval();
  }
  return {};
}

std::string sliderValueText(const AppLocalizations& strings, SliderSetting setting, int64_t value) {
  const std::string unit =
      setting == SliderSetting::longBreakInterval ? strings.pomodorosUnit() : strings.minutesUnit();
  return std::to_string(value) + " " + unit;
}

int64_t sliderStoredValue(const AppSettings& settings, SliderSetting setting) {
  switch (setting) {
    case SliderSetting::workDuration: return settings.workDuration;
    case SliderSetting::breakDuration: return settings.breakDuration;
    case SliderSetting::longBreakDuration: return settings.longBreakDuration;
    case SliderSetting::longBreakInterval: return settings.longBreakInterval;
  }
  return 0;
}

int64_t snapSliderPosition(double position, SliderRange range) {
  if (!std::isfinite(position)) return range.minimum;
  // With the range {5, 60, 5}: 37.4 is 6.48 steps, rounding to 6 and giving 35; 37.5 is 6.5,
  // rounding to 7 and giving 40; 62.6 is 12 steps, giving 65, clamped to 60.
  const double steps = std::round((position - double(range.minimum)) / double(range.step));
  const int64_t value = range.minimum + int64_t(steps) * range.step;
  return std::clamp(value, range.minimum, range.maximum);
}

bool previewShowsStop(const std::optional<std::string>& lastReportedOwner, std::string_view ownerKey) {
  return lastReportedOwner && *lastReportedOwner == ownerKey;
}

SettingsChange changeOf(AppSettings::Changes changes) {
  // The Changes are moved into the closure, which copies whatever record it is later applied to.
  return [changes = std::move(changes)](const AppSettings& settings) { return settings.copyWith(changes); };
}

SettingsChange sliderChange(SliderSetting setting, int64_t value) {
  switch (setting) {
    case SliderSetting::workDuration: return changeOf({.workDuration = value});
    case SliderSetting::breakDuration: return changeOf({.breakDuration = value});
    case SliderSetting::longBreakDuration: return changeOf({.longBreakDuration = value});
    case SliderSetting::longBreakInterval: return changeOf({.longBreakInterval = value});
  }
  return changeOf({});
}

SettingsChange flipBellSound() {
  // Reads the flag from the record it is applied to, so two flips applied in turn restore the
  // first value.
  return [](const AppSettings& settings) { return settings.copyWith({.bellSoundEnabled = !settings.bellSoundEnabled}); };
}

}  // namespace kelvara
