/*
 * Turns the nine stored timer texts into a restore plan without touching the store. Malformed
 * values fall back to defaults, and a running period whose end has passed becomes a quiet
 * completion. An idle timer is reset to its phase's current setting.
 */
#include "app/features/timer/timer_restore_plan.h"

#include "app/data/models/decimal_integer.h"
#include "app/features/timer/timer_keys.h"
#include "app/features/timer/timer_rules.h"

namespace kelvara {
namespace {

std::optional<int64_t> storedInteger(const std::optional<std::string>& text) {
  // A text that is not a decimal integer gives none, so each caller picks its own default.
  return text ? parseDecimalInteger(*text) : std::nullopt;
}

}  // namespace

TimerPhase storedTimerPhase(const std::optional<std::string>& text) {
  return (text ? timerPhaseNamed(*text) : std::nullopt).value_or(TimerPhase::work);
}

std::optional<std::string> storedTimerId(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return text;
}

int64_t storedTimerCount(const std::optional<std::string>& text) { return storedInteger(text).value_or(0); }

TimerRestorePlan planTimerRestore(const StoredTimerTexts& stored, const TimerState& current,
                                  const AppSettings& settings, Instant now) {
  // With no stored phase nothing was ever persisted, so the current state is left as it is.
  if (!stored.phase) return std::monostate{};
  const TimerPhase phase = storedTimerPhase(stored.phase);
  const std::string status = stored.status.value_or("idle");
  const int64_t total = storedInteger(stored.totalSeconds).value_or(phaseDurationSeconds(phase, settings));
  const int64_t count = storedTimerCount(stored.completedWorkCount);
  const auto sessionId = storedTimerId(stored.activeSessionId);
  const auto taskId = storedTimerId(stored.activeTaskId);
  const auto pendingId = storedTimerId(stored.pendingAttributionSessionId);

  TimerState next = current;
  next.phase = phase;
  next.totalSeconds = total;
  next.completedWorkCount = count;
  next.activeTaskId = taskId;
  next.pendingAttributionSessionId = pendingId;

  if (status == "running") {
    const auto end = stored.endAt ? parseTimerEndAt(*stored.endAt) : std::nullopt;
    // An unreadable end on a running timer gives no plan, not a guessed time.
    if (!end) return std::monostate{};
    const int64_t left = secondsUntil(now, *end);
    // Under one second left counts as ended. secondsUntil rounds up, so with 0.4 s left it gives 1
    // and the timer resumes, while an end already passed gives 0.
    if (left < 1) return QuietCompletion{phase, sessionId, count, taskId, *end};
    next.status = TimerStatus::running;
    next.remainingSeconds = left;
    next.activeSessionId = sessionId;
    return RestoredTimer{next, *end};
  }
  if (status == "paused") {
    next.status = TimerStatus::paused;
    // A paused timer with no readable seconds left resumes from the full total.
    next.remainingSeconds = storedInteger(stored.remainingSeconds).value_or(total);
    next.activeSessionId = sessionId;
    return RestoredTimer{next, std::nullopt};
  }
  // An idle timer shows the length the next start runs: the setting, which may have changed
  // since the total was stored.
  const int64_t length = phaseDurationSeconds(phase, settings);
  next.status = TimerStatus::idle;
  next.totalSeconds = length;
  next.remainingSeconds = length;
  next.activeSessionId.reset();
  return RestoredTimer{next, std::nullopt};
}

}  // namespace kelvara
