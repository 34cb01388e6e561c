/*
 * Turns the timer state and localized strings into what the timer tab shows: phase labels, colour
 * names, ring progress, the counter and pill texts, button specs and the abandon question. Some
 * texts are written here in English and Chinese and chosen by isChineseStrings; the rest come from
 * the localization object.
 */
#include "app/features/timer/timer_view_model.h"

#include "app/features/timer/timer_rules.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_zh.h"

namespace kelvara {

std::string timerPhaseLabel(const AppLocalizations& strings, TimerPhase phase) {
  const bool chinese = isChineseStrings(strings);
  switch (phase) {
    case TimerPhase::work: return chinese ? "番茄生长" : "Growing";
    case TimerPhase::rest: return chinese ? "休息一下" : "Resting";
    case TimerPhase::longRest: return chinese ? "长休息" : "Long break";
  }
  // Only reached for a value outside the enum, which gets an empty label.
  return {};
}


const char* timerPhaseColorName(TimerPhase phase) { return isBreakPhase(phase) ? "kv_amber" : "kv_primary"; }

double timerRingProgress(const TimerState& state) {
  // Idle shows a full ring; a started period shows how much of it has passed.
  return state.status == TimerStatus::idle ? 1.0 : timerProgress(state);
}

std::optional<std::string> timerCounterText(const AppLocalizations& strings, TimerPhase phase, TimerStatus status,
                                            int64_t today, int64_t total) {
  if (isBreakPhase(phase)) return std::nullopt;
  // A started work period counts as one more, e.g. running with 2 today and 10 in total shows 3
  // and 11; idle with 0 and 0 shows nothing.
  const int64_t underWay = status == TimerStatus::idle ? 0 : 1;
  if (today + total + underWay <= 0) return std::nullopt;
  return strings.pomodoroCounters(static_cast<int>(today + underWay), static_cast<int>(total + underWay));
}

std::vector<TimerButton> timerButtons(const AppLocalizations& strings, TimerStatus status, TimerPhase phase) {
  // The cancel label names the rest in a break and the pomodoro in work.
  const TimerButton cancel{TimerAction::cancel, isBreakPhase(phase) ? strings.cancelRest() : strings.cancelPomodoro(),
                           false, "process-stop-symbolic"};
  switch (status) {
    case TimerStatus::running:
      return {{TimerAction::pause, strings.pause(), true, "media-playback-pause-symbolic"}, cancel};
    case TimerStatus::paused:
      return {{TimerAction::resume, strings.resumeAction(), true, "media-playback-start-symbolic"}, cancel};
    case TimerStatus::idle:
      break;
  }
  const TimerButton start{TimerAction::start, strings.start(), true, "media-playback-start-symbolic"};
  // An idle break can start or be skipped by cancelling; idle work offers only Start.
  if (isBreakPhase(phase)) return {start, cancel};
  return {start};
}

bool cancelAsksFirst(TimerPhase phase) { return !isBreakPhase(phase); }

AbandonQuestion abandonQuestion(const AppLocalizations& strings) {
  if (isChineseStrings(strings)) return {"取消番茄", "番茄正在生长中，确定要取消这个番茄吗？", "继续番茄", "确认取消"};
  return {"Cancel pomodoro", "The pomodoro is still growing — cancel it?", "Keep growing", "Cancel pomodoro"};
}

std::optional<std::string> todayPillText(const AppLocalizations& strings, int64_t completedToday) {
  if (completedToday <= 0) return std::nullopt;
  // The count is narrowed to int for the localized text.
  return strings.todayCompletedCount(static_cast<int>(completedToday));
}

}  // namespace kelvara
