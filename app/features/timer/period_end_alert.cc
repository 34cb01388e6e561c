/*
 * Chooses which notify mode governs the end of a period and, when that mode is "system", builds
 * the notification title and body from the user's texts or from built-in texts in the active
 * language.
 */
#include "app/features/timer/period_end_alert.h"

#include "app/l10n/app_localizations_zh.h"

namespace kelvara {

std::string_view periodEndNotifyMode(const AppSettings& settings, bool wasWork) {
  // Both conditions are needed: with split modes but no break mode stored, a break falls back to
  // the pomodoro mode, the same as after work.
  if (!wasWork && settings.splitNotifyMode && settings.breakNotifyMode) return *settings.breakNotifyMode;
  return settings.pomodoroNotifyMode;
}

std::optional<PeriodEndAlert> periodEndAlert(const AppSettings& settings, bool wasWork,
                                             const AppLocalizations& strings) {
  // Modes such as "foreground" return none here, so no desktop notification is built for them.
  if (periodEndNotifyMode(settings, wasWork) != "system") return std::nullopt;
  const bool zh = isChineseStrings(strings);
  if (wasWork) {
    return PeriodEndAlert{settings.workCompleteTitleOrNull().value_or(zh ? "番茄成熟了 🍅" : "Tomato's ripe! 🍅"),
                          settings.workCompleteBodyOrNull().value_or(zh ? "休息一下吧" : "Time for a break")};
  }
  return PeriodEndAlert{
      settings.breakCompleteTitleOrNull().value_or(zh ? "休息结束" : "Break's over"),
      settings.breakCompleteBodyOrNull().value_or(zh ? "开始下一个番茄吧！" : "Start your next pomodoro!")};
}

}  // namespace kelvara
