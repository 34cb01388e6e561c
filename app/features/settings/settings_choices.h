#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/models/app_settings.h"

namespace kelvara {

class AppLocalizations;

// The rules of the Preferences page without a window: what each drop-down lists and shows,
// how a slider position becomes a stored number, what the custom-days dialog accepts, and the
// change each control hands to the settings notifier.

// One item of a drop-down: the value it stands for (as text, its id) and its label.
struct ChoiceItem {
  std::string id;
  std::string label;
  bool operator==(const ChoiceItem&) const = default;
};
using ChoiceItems = std::vector<ChoiceItem>;

// The English text, or the Chinese one when the active texts are the Chinese ones; for the
// page's texts that have no member of their own.
std::string pickText(const AppLocalizations& strings, std::string_view english, std::string_view chinese);

ChoiceItems themeChoices(const AppLocalizations& strings);
// The theme mode of a theme item's id; none for an id that is no mode.
std::optional<ThemeMode> themeModeOfChoice(std::string_view id);
// "简体中文" ("zh") and "English" ("en"), the same in both languages.
ChoiceItems languageChoices(const AppLocalizations& strings);
// "In-app popup" ("foreground") and "System notification" ("system").
ChoiceItems notifyModeChoices(const AppLocalizations& strings);

// The five bells in their order, and first the current id when it is none of them, labelled
// by itself.
ChoiceItems bellSoundChoices(const AppLocalizations& strings, std::string_view currentId);

// Hours 9, 12, 18 and 21 ("09:00" …); a stored hour that is none of them comes first, so it
// is shown and stays stored until the user picks another.
ChoiceItems reminderHourChoices(const AppLocalizations& strings, int64_t currentHour, bool use12Hour);
// Minutes 0, 15, 30, 60 and 120 before; an other stored number comes first, as for the hours.
ChoiceItems reminderMinutesChoices(const AppLocalizations& strings, int64_t currentMinutes);

// The days-before value of the drop-down's "Custom…" item; never stored.
inline constexpr int64_t kCustomDaysItem = -2;
inline constexpr int64_t kNoReminderDays = -1;
// Whether a days-before value is one the fixed items do not list (anything but -1, 0, 1, 7).
bool isCustomDays(int64_t days);
// No reminder, same day, 1 day, 1 week, the current value when it is custom, then "Custom…".
ChoiceItems daysBeforeChoices(const AppLocalizations& strings, int64_t currentDays);
// The number the custom-days dialog opens with: the current value when it is custom, else 1.
int64_t customDaysInitial(int64_t currentDays);
// The field's first text: the number, or empty below 1.
std::string customDaysFieldText(int64_t initial);
// The typed text with surrounding blanks removed, as a whole number from 1 to 60; none for
// anything else (the dialog then stays open).
std::optional<int64_t> parseCustomDays(std::string_view text);

// The four duration sliders of "More settings".
enum class SliderSetting { workDuration, breakDuration, longBreakDuration, longBreakInterval };

struct SliderRange {
  int64_t minimum;
  int64_t maximum;
  int64_t step;
};
SliderRange sliderRange(SliderSetting setting);
std::string sliderTitle(const AppLocalizations& strings, SliderSetting setting);
// The stored value, a blank and the unit ("40 min").
std::string sliderValueText(const AppLocalizations& strings, SliderSetting setting, int64_t value);
int64_t sliderStoredValue(const AppSettings& settings, SliderSetting setting);
// A slider's continuous position as the whole number it stands for: the nearest step from the
// minimum (halves away from zero), within the range.
int64_t snapSliderPosition(double position, SliderRange range);

// What a preview button shows: the stop face exactly while the last owner the audio service
// reported is the button's own key.
bool previewShowsStop(const std::optional<std::string>& lastReportedOwner, std::string_view ownerKey);
// Owner keys of the three preview buttons of the page.
inline constexpr char kWorkBellOwner[] = "work";
inline constexpr char kBreakBellOwner[] = "break";
inline constexpr char kReminderBellOwner[] = "reminder";

// The changes of the page's controls, each a copy of the record it is applied to with one
// field replaced.
using SettingsChange = std::function<AppSettings(const AppSettings&)>;
SettingsChange changeOf(AppSettings::Changes changes);
SettingsChange sliderChange(SliderSetting setting, int64_t value);
// Flips bellSoundEnabled of whatever record it is applied to.
SettingsChange flipBellSound();

}  // namespace kelvara
