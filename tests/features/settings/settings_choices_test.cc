/*
 * Checks the helpers that turn settings values into the settings screen's choices and back:
 * parsing the custom days field, choice lists for reminders, bells, hours, minutes, theme,
 * language and alert style, slider snapping and labels, the functions that change one field of a
 * settings record, and the preview button's face. Labels come from localizations looked up by "en"
 * and "zh".
 */
#include "app/features/settings/settings_choices.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/l10n/app_localizations.h"

namespace kelvara {
namespace {

// Keeps only each item's id, in order, so whole lists can be compared at once.
std::vector<std::string> ids(const ChoiceItems& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.id);
  return out;
}

TEST(CustomDaysInput, AcceptsWholeNumbersFromOneToSixtyWithBlanksAround) {
  struct Case {
    const char* text;
    std::optional<int64_t> days;
  };
  // Blanks around the number, tabs and newlines included, and leading zeros are accepted; 0, 61
  // and negatives are out of range; fractions, inner blanks and trailing letters are rejected; a
  // 20-digit number, beyond int64, is rejected too.
  const Case cases[] = {
      {" 14 ", 14}, {"1", 1},        {"60", 60},      {"\t7\n", 7},    {"007", 7},
      {"0", {}},    {"61", {}},      {"-3", {}},      {"abc", {}},     {"", {}},
      {"   ", {}},  {"1.5", {}},     {"14x", {}},     {"1 4", {}},     {"99999999999999999999", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    EXPECT_EQ(parseCustomDays(c.text), c.days);
  }
}

TEST(CustomDaysInput, OpensWithTheCustomValueElseOneAndLeavesTheFieldEmptyBelowOne) {
  EXPECT_EQ(customDaysInitial(14), 14);
  // 7 is one of the fixed choices, not a custom value, so the field opens at 1 as it does below 1.
  EXPECT_EQ(customDaysInitial(7), 1);
  EXPECT_EQ(customDaysInitial(-1), 1);
  EXPECT_EQ(customDaysInitial(0), 1);
  EXPECT_EQ(customDaysFieldText(14), "14");
  // Values below 1 leave the field empty instead of showing them.
  EXPECT_EQ(customDaysFieldText(0), "");
  EXPECT_EQ(customDaysFieldText(-4), "");
}

TEST(DaysBeforeChoices, ListTheFixedItemsTheCustomValueAndCustomLast) {
  const auto en = lookupAppLocalizations("en");
  struct Case {
    int64_t current;
    bool custom;
    std::vector<std::string> ids;
  };
  // -1, 0, 1 and 7 are fixed; any other value is custom and is listed before "-2", which is always
  // the last item.
  const Case cases[] = {
      {-1, false, {"-1", "0", "1", "7", "-2"}},
      {0, false, {"-1", "0", "1", "7", "-2"}},
      {1, false, {"-1", "0", "1", "7", "-2"}},
      {7, false, {"-1", "0", "1", "7", "-2"}},
      {14, true, {"-1", "0", "1", "7", "14", "-2"}},
      {2, true, {"-1", "0", "1", "7", "2", "-2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current);
    EXPECT_EQ(isCustomDays(c.current), c.custom);
    EXPECT_EQ(ids(daysBeforeChoices(*en, c.current)), c.ids);
  }
  const ChoiceItems items = daysBeforeChoices(*en, 14);
  EXPECT_EQ(items[0].label, "No reminder");
  // The custom value's item is placed fifth, after the four fixed items, with its own label.
  EXPECT_EQ(items[4].label, "14 days before");
  EXPECT_EQ(items[5].label, "Custom…");
  EXPECT_EQ(daysBeforeChoices(*lookupAppLocalizations("zh"), 14)[4].label, "提前 14 天");
}

TEST(BellSoundChoices, FiveBellsInOrderAndAnUnknownStoredIdFirstByItself) {
  const auto en = lookupAppLocalizations("en");
  const auto zh = lookupAppLocalizations("zh");
  const std::vector<std::string> bells = {"bell", "class_start", "class_end", "big_bell", "chime"};
  EXPECT_EQ(ids(bellSoundChoices(*en, "chime")), bells);
  // An unknown stored id comes first, labelled by the id itself, followed by the five known bells.
  const ChoiceItems withGong = bellSoundChoices(*en, "gong");
  ASSERT_EQ(withGong.size(), 6u);
  EXPECT_EQ(withGong[0], (ChoiceItem{"gong", "gong"}));
  EXPECT_EQ(withGong[1], (ChoiceItem{"bell", "Mechanical Bell"}));
  EXPECT_EQ(withGong[4], (ChoiceItem{"big_bell", "Deep Bell"}));
  const ChoiceItems chinese = bellSoundChoices(*zh, "bell");
  EXPECT_EQ(chinese[0].label, "机械铃声");
  EXPECT_EQ(chinese[2].label, "下课铃");
  EXPECT_EQ(chinese[4].label, "清脆提示音");
}

TEST(ReminderDetailChoices, FixedItemsAndAnOtherStoredValueShownFirst) {
  const auto en = lookupAppLocalizations("en");
  // 9 is one of the fixed hours, so the list is unchanged; 10 is not and is put first.
  EXPECT_EQ(ids(reminderHourChoices(*en, 9, false)), (std::vector<std::string>{"9", "12", "18", "21"}));
  EXPECT_EQ(reminderHourChoices(*en, 9, false)[0].label, "09:00");
  EXPECT_EQ(reminderHourChoices(*en, 10, false)[0], (ChoiceItem{"10", "10:00"}));
  // The hours are times of day: the 12-hour clock writes them in the language's way.
  const auto zh = lookupAppLocalizations("zh");
  // Joins the labels with commas so a whole list is compared as one string.
  auto labels = [](const ChoiceItems& items) {
    std::string text;
    for (const auto& item : items) text += (text.empty() ? "" : ", ") + item.label;
    return text;
  };
  EXPECT_EQ(labels(reminderHourChoices(*en, 21, false)), "09:00, 12:00, 18:00, 21:00");
  EXPECT_EQ(labels(reminderHourChoices(*zh, 21, false)), "09:00, 12:00, 18:00, 21:00");
  EXPECT_EQ(labels(reminderHourChoices(*en, 21, true)), "9:00 AM, 12:00 PM, 6:00 PM, 9:00 PM");
  // The Chinese 12-hour labels put the day-part word before the time.
  EXPECT_EQ(labels(reminderHourChoices(*zh, 21, true)), "上午9:00, 下午12:00, 下午6:00, 下午9:00");
  EXPECT_EQ(reminderHourChoices(*zh, 7, true)[0], (ChoiceItem{"7", "上午7:00"}));
  // 30 is one of the fixed minutes; 45 is not and is put first with its own label.
  EXPECT_EQ(ids(reminderMinutesChoices(*en, 30)), (std::vector<std::string>{"0", "15", "30", "60", "120"}));
  EXPECT_EQ(reminderMinutesChoices(*en, 30)[4].label, "2 hr before");
  EXPECT_EQ(reminderMinutesChoices(*en, 45)[0], (ChoiceItem{"45", "45 min"}));
}

TEST(FixedChoices, ThemeLanguageAndAlertStyleInBothLanguages) {
  const auto en = lookupAppLocalizations("en");
  const auto zh = lookupAppLocalizations("zh");
  EXPECT_EQ(themeChoices(*en), (ChoiceItems{{"system", "System"}, {"light", "Light"}, {"dark", "Dark"}}));
  EXPECT_EQ(themeChoices(*zh)[0].label, "跟随系统");
  EXPECT_EQ(languageChoices(*en), (ChoiceItems{{"zh", "简体中文"}, {"en", "English"}}));
  // Each language's name is written in that language, so both localizations give the same list.
  EXPECT_EQ(languageChoices(*zh), languageChoices(*en));
  EXPECT_EQ(notifyModeChoices(*en),
            (ChoiceItems{{"foreground", "In-app popup"}, {"system", "System notification"}}));
  EXPECT_EQ(notifyModeChoices(*zh), (ChoiceItems{{"foreground", "App 弹窗"}, {"system", "系统通知"}}));
  EXPECT_EQ(themeModeOfChoice("dark"), ThemeMode::dark);
  // Only exact ids map to a theme mode; a label such as "System" gives nothing.
  EXPECT_EQ(themeModeOfChoice("System"), std::nullopt);
}

TEST(SliderPositions, SnapToTheStepWithHalvesAwayFromZeroWithinTheRange) {
  struct Case {
    SliderSetting setting;
    double position;
    int64_t value;
  };
  // By these cases the work slider runs from 5 to 60 in steps of 5: 27.4 goes to 25, 27.5 rounds
  // up to 30, 90 clamps to 60, and 1 and NaN give 5. Breaks step by 1 with halves rounding up, 0.4
  // clamping to 1; 12.5 on the long break gives 15.
  const Case cases[] = {
      {SliderSetting::workDuration, 25, 25},     {SliderSetting::workDuration, 27.4, 25},
      {SliderSetting::workDuration, 27.5, 30},   {SliderSetting::workDuration, 32.49, 30},
      {SliderSetting::workDuration, 58, 60},     {SliderSetting::workDuration, 90, 60},
      {SliderSetting::workDuration, 1, 5},       {SliderSetting::workDuration, NAN, 5},
      {SliderSetting::breakDuration, 1.5, 2},    {SliderSetting::breakDuration, 29.6, 30},
      {SliderSetting::breakDuration, 0.4, 1},    {SliderSetting::longBreakDuration, 12.5, 15},
      {SliderSetting::longBreakInterval, 2.5, 3}, {SliderSetting::longBreakInterval, 7.49, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(snapSliderPosition(c.position, sliderRange(c.setting)), c.value);
  }
}

TEST(SliderPositions, LabelsCarryTheStoredNumberAndTheUnit) {
  const auto en = lookupAppLocalizations("en");
  const auto zh = lookupAppLocalizations("zh");
  EXPECT_EQ(sliderValueText(*en, SliderSetting::workDuration, 40), "40 min");
  EXPECT_EQ(sliderValueText(*en, SliderSetting::longBreakInterval, 4), "4 pomodoros");
  EXPECT_EQ(sliderValueText(*zh, SliderSetting::breakDuration, 5), "5 分钟");
  // The label carries the number it is given, even above the slider's top of 60.
  EXPECT_EQ(sliderValueText(*en, SliderSetting::workDuration, 90), "90 min");
}

TEST(SettingsChanges, ReplaceOneFieldOfTheRecordTheyAreAppliedTo) {
  AppSettings record;
  record.workBellSound = "gong";
  record.bellSoundEnabled = true;
  // sliderChange returns a function that copies the record with one field replaced, so other
  // fields such as the bell sound stay.
  const AppSettings worked = sliderChange(SliderSetting::workDuration, 40)(record);
  EXPECT_EQ(worked.workDuration, 40);
  EXPECT_EQ(worked.workBellSound, "gong");
  EXPECT_EQ(sliderChange(SliderSetting::longBreakInterval, 6)(record).longBreakInterval, 6);
  // The flip reads the record it is applied to, not one captured earlier.
  EXPECT_FALSE(flipBellSound()(record).bellSoundEnabled);
  // Flipping twice brings the flag back to where it was.
  EXPECT_TRUE(flipBellSound()(flipBellSound()(record)).bellSoundEnabled);
}

TEST(PreviewFaces, StopOnlyWhileTheLastReportedOwnerIsTheButtonsOwn) {
  // The stop face shows only while the last reported owner is the button's own; no owner means no
  // stop.
  EXPECT_TRUE(previewShowsStop(std::string("work"), kWorkBellOwner));
  EXPECT_FALSE(previewShowsStop(std::string("work"), kBreakBellOwner));
  EXPECT_FALSE(previewShowsStop(std::nullopt, kWorkBellOwner));
  // The reminder's owner differs from both preview owners, so a reminder playing never shows stop
  // on either button.
  EXPECT_NE(std::string(kReminderBellOwner), kWorkBellOwner);
  EXPECT_NE(std::string(kReminderBellOwner), kBreakBellOwner);
}

}  // namespace
}  // namespace kelvara
