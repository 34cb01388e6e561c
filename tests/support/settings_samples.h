/*
 * Builds one settings sample by assigning each listed field a fixed literal, so a test can compare
 * a stored or copied record field by field against known values.
 */
#pragma once

#include "app/data/models/app_settings.h"

namespace kelvara::testing {

// A settings record in which every field differs from its default.
inline AppSettings everyFieldChanged() {
  AppSettings s;
  s.workDuration = 50;
  s.breakDuration = 10;
  s.longBreakDuration = 30;
  // Zero and a negative number are stored as given; nothing here checks ranges.
  s.longBreakInterval = 0;
  s.bellSoundEnabled = true;
  s.use12HourFormat = true;
  s.autostart = true;
  s.locale = "en";
  s.themeMode = ThemeMode::dark;
  s.pomodoroNotifyMode = "system";
  s.breakNotifyMode = "foreground";
  s.splitNotifyMode = true;
  s.deadlineNotifyMode = "foreground";
  s.dateOnlyReminderDaysBefore = -1;
  s.dateOnlyReminderHour = 21;
  s.timeReminderDaysBefore = 2;
  s.timeReminderMinutesBefore = 120;
  s.workBellSound = "chime";
  s.breakBellSound = "big_bell";
  s.workCompleteTitle = "Done";
  s.workCompleteBody = "Well done";
  s.breakCompleteTitle = "Back";
  s.breakCompleteBody = "Back to work";
  s.forceFocusOnPhaseEnd = false;
  return s;
}

}  // namespace kelvara::testing
