/*
 * Pure timer arithmetic shared by the engine and the restore. It covers seconds left from an end
 * instant, phase lengths from settings with clamped minutes, and instants that saturate on
 * overflow. It also chooses the next phase by the long-break cycle and builds the idle state a
 * finished period leaves.
 */
#include "app/features/timer/timer_rules.h"

#include <algorithm>
#include <limits>

#include "app/base/date_time.h"

namespace kelvara {
namespace {

constexpr int64_t kMaxPeriodMinutes = 1'000'000'000;  // about 1900 years

}  // namespace

int64_t secondsUntil(Instant now, Instant end) {
  // Truncated to whole milliseconds first, as the end instant is shown to the millisecond.
  const int64_t millis = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
  // Rounded up after the cut, so 1500 ms left shows 2 seconds and 1 ms shows 1.
  if (millis <= 0) return 0;
  return (millis + 999) / 1000;
}

int64_t minutesToSeconds(int64_t minutes) {
  // Clamping keeps the product in range for any stored minute count.
  return std::clamp(minutes, -kMaxPeriodMinutes, kMaxPeriodMinutes) * 60;
}

int64_t phaseDurationSeconds(TimerPhase phase, const AppSettings& settings) {
  switch (phase) {
    case TimerPhase::work:
      return minutesToSeconds(settings.workDuration);
    case TimerPhase::rest:
      return minutesToSeconds(settings.breakDuration);
    case TimerPhase::longRest:
      return minutesToSeconds(settings.longBreakDuration);
  }
  return minutesToSeconds(settings.workDuration);
}

Instant instantAfterSeconds(Instant now, int64_t seconds) {
  using Rep = Micros::rep;
  constexpr Rep kMax = std::numeric_limits<Rep>::max() / 2;
  const Rep base = now.time_since_epoch().count();
  Rep step = 0;
  // Overflowing seconds saturate at half the range, leaving room for the addition below.
  if (__builtin_mul_overflow(static_cast<Rep>(seconds), Rep{1'000'000}, &step)) {
    step = seconds > 0 ? kMax : -kMax;
  }
  Rep sum = 0;
  // A sum that overflows saturates the same way, and the final clamp keeps every result within
  // plus or minus kMax.
  if (__builtin_add_overflow(base, step, &sum)) sum = step > 0 ? kMax : -kMax;
  return Instant(Micros(std::clamp(sum, -kMax, kMax)));
}

TimerState initialTimerState(const AppSettings& settings) {
  TimerState state;
  state.totalSeconds = state.remainingSeconds = phaseDurationSeconds(TimerPhase::work, settings);
  return state;
}

DayWindow todayWindow(Instant now) {
  const LocalDay today = localDayContaining(now);
  return {today.start, today.end};
}

TimerPhase decideNextPhase(bool wasWork, int64_t cycleCount, int64_t longBreakInterval) {
  if (!wasWork) return TimerPhase::work;
  if (longBreakInterval <= 0) return TimerPhase::rest;
  // With interval 4, cycle counts 4 and 8 give a long break and 1 to 3 a short one. A negative
  // remainder is shifted up so negative counts follow the same cycle.
  int64_t rest = cycleCount % longBreakInterval;
  if (rest < 0) rest += longBreakInterval;
  return rest == 0 ? TimerPhase::longRest : TimerPhase::rest;
}

TimerPhase breakAfterDiscard(TimerPhase chosen, int64_t cycleCount, int64_t longBreakInterval) {
  // Only a long break can stay long, and only if the positive count still lands on the interval:
  // with interval 4, a count of 4 keeps it and 3 gives rest.
  if (chosen != TimerPhase::longRest || cycleCount <= 0) return TimerPhase::rest;
  return decideNextPhase(true, cycleCount, longBreakInterval);
}

Instant periodEndedAt(std::optional<Instant> plannedEnd, Instant now) {
  // A late completion records the planned end, not the moment the end was noticed.
  return plannedEnd ? std::min(*plannedEnd, now) : now;
}

TimerState finishedPeriodState(const TimerState& current, bool wasWork, TimerPhase nextPhase,
                               int64_t nextPhaseSeconds, int64_t completedWorkCount,
                               const std::optional<std::string>& finishedSessionId) {
  TimerState next = current;
  next.status = TimerStatus::idle;
  next.phase = nextPhase;
  next.totalSeconds = next.remainingSeconds = nextPhaseSeconds;
  next.completedWorkCount = completedWorkCount;
  next.activeSessionId.reset();
  if (wasWork) {
    // An ended work period without a session leaves an earlier pending attribution in place.
    if (finishedSessionId) next.pendingAttributionSessionId = finishedSessionId;
  } else {
    next.pendingAttributionSessionId.reset();
    ++next.breakEndedTick;
  }
  return next;
}

double timerProgress(const TimerState& state) {
  // Zero or negative totals show no progress instead of dividing by zero.
  if (state.totalSeconds < 1) return 0.0;
  // In floating point: restored texts may hold any integer, and the difference must not overflow.
  return (static_cast<double>(state.totalSeconds) - static_cast<double>(state.remainingSeconds)) /
         static_cast<double>(state.totalSeconds);
}

}  // namespace kelvara
