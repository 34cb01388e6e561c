/*
 * Drives the stored timer straight through the settings keys and the session rows, as a small
 * state machine over the stored status: running, paused, or anything else, which is treated as
 * idle. Each branch reads what it needs, decides the new state from the stored end instant and
 * durations, and writes its group of keys with one setStrings call.
 */
#include "app/features/timer/timer_background.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/data/models/decimal_integer.h"
#include "app/data/repositories/pomodoro_repository.h"
#include "app/data/repositories/settings_repository.h"
#include "app/features/timer/timer_cycle.h"
#include "app/features/timer/timer_keys.h"
#include "app/features/timer/timer_restore_plan.h"
#include "app/features/timer/timer_rules.h"

namespace kelvara {
namespace {

// Builds the owned string key that the settings repository calls take from a `string_view` key
// constant.
std::string key(std::string_view name) { return std::string(name); }

// Whole seconds from `now` to the stored end, truncated; 0 when there is none.
int64_t truncatedSecondsUntil(const std::optional<Instant>& end, Instant now) {
  if (!end) return 0;
  // duration_cast truncates toward zero: with 1.9 s left this gives 1, and with 0.5 s left it
  // gives 0, so a period with under a second left is treated as already over.
  return std::chrono::duration_cast<std::chrono::seconds>(*end - now).count();
}

}  // namespace

Task<void> toggleTimerInBackground(std::shared_ptr<PomodoroRepository> sessions,
                                   std::shared_ptr<SettingsRepository> settings, std::shared_ptr<const Clock> clock) {
  const AppSettings record = co_await settings->load();
  const TimerPhase phase = storedTimerPhase(co_await settings->getString(key(settings_keys::kTimerPhase)));
  // A missing status key counts as "idle", which sends a never-started timer to the start branch
  // at the end.
  const std::string status = (co_await settings->getString(key(settings_keys::kTimerStatus))).value_or("idle");
  const auto taskId = storedTimerId(co_await settings->getString(key(settings_keys::kTimerActiveTaskId)));
  const auto sessionId = storedTimerId(co_await settings->getString(key(settings_keys::kTimerActiveSessionId)));
  const int64_t count = storedTimerCount(co_await settings->getString(key(settings_keys::kTimerCompletedWorkCount)));
  const Instant now = clock->now();

  if (status == "running") {
    const auto endAt = co_await settings->getString(key(settings_keys::kTimerEndAt));
    const std::optional<Instant> plannedEnd = endAt ? parseTimerEndAt(*endAt) : std::nullopt;
    const int64_t left = truncatedSecondsUntil(plannedEnd, now);
    // Pausing records the whole seconds that were left and leaves the end key as it was; the
    // paused branch below reads only the remaining seconds.
    if (left > 0) {
      SettingsEntries pause{{key(settings_keys::kTimerStatus), "paused"},
                            {key(settings_keys::kTimerRemainingSeconds), std::to_string(left)}};
      co_await settings->setStrings(std::move(pause));
      co_return;
    }
    // The period is over: finish it as the engine would, without bell or notification, at
    // the end it was planned to have.
    const Instant endedAt = periodEndedAt(plannedEnd, now);
    // The row is completed before the cycle is counted, so completedInCycleOn already includes
    // this session in today's work.
    if (sessionId) co_await sessions->completeSession(*sessionId, endedAt);
    const bool wasWork = phase == TimerPhase::work;
    int64_t cycle = 0;
    if (wasWork) cycle = co_await completedInCycleOn(sessions, endedAt);
    // After a break the cycle stays 0; after work, today's count and the long-break interval
    // decide between a short and a long break.
    const TimerPhase next = decideNextPhase(wasWork, cycle, record.longBreakInterval);
    // The active session is cleared with an empty string. The pending attribution gets the id only
    // after a work period that had a session; in every other case the empty string clears it.
    SettingsEntries finish{
        {key(settings_keys::kTimerPhase), std::string(timerPhaseName(next))},
        {key(settings_keys::kTimerStatus), "idle"},
        {key(settings_keys::kTimerTotalSeconds), std::to_string(phaseDurationSeconds(next, record))},
        {key(settings_keys::kTimerCompletedWorkCount), std::to_string(count + (wasWork ? 1 : 0))},
        {key(settings_keys::kTimerActiveSessionId), ""},
        {key(settings_keys::kTimerPendingAttributionSessionId), wasWork && sessionId ? *sessionId : ""},
    };
    co_await settings->setStrings(std::move(finish));
    co_return;
  }

  if (status == "paused") {
    const auto stored = co_await settings->getString(key(settings_keys::kTimerRemainingSeconds));
    const auto parsed = stored ? parseDecimalInteger(*stored) : std::nullopt;
    // When the remaining seconds are missing or not a valid integer, the full length of the
    // current phase is used instead.
    const int64_t left = parsed.value_or(phaseDurationSeconds(phase, record));
    SettingsEntries resume{{key(settings_keys::kTimerStatus), "running"},
                           {key(settings_keys::kTimerEndAt), formatTimerEndAt(instantAfterSeconds(now, left))}};
    co_await settings->setStrings(std::move(resume));
    co_return;
  }

  // Any status other than running or paused starts a new period of the stored phase.
  const int64_t seconds = phaseDurationSeconds(phase, record);
  // The session length is given in whole minutes by integer division; for example, 1500 s gives 25
  // and 90 s gives 1.
  const std::string id =
      co_await sessions->startSession(seconds / 60, taskId, phase == TimerPhase::work ? "work" : "break");
  SettingsEntries start{{key(settings_keys::kTimerStatus), "running"},
                        {key(settings_keys::kTimerTotalSeconds), std::to_string(seconds)},
                        {key(settings_keys::kTimerEndAt), formatTimerEndAt(instantAfterSeconds(now, seconds))},
                        {key(settings_keys::kTimerActiveSessionId), id}};
  co_await settings->setStrings(std::move(start));
}

Task<void> cancelTimerInBackground(std::shared_ptr<PomodoroRepository> sessions,
                                   std::shared_ptr<SettingsRepository> settings) {
  const AppSettings record = co_await settings->load();
  // The session is abandoned only when an id is stored; the keys are reset either way.
  if (const auto sessionId = storedTimerId(co_await settings->getString(key(settings_keys::kTimerActiveSessionId)))) {
    co_await sessions->abandonSession(*sessionId);
  }
  // Total and remaining are both set to the full work length, so the next start opens a complete
  // work period.
  const std::string work = std::to_string(phaseDurationSeconds(TimerPhase::work, record));
  SettingsEntries idle{{key(settings_keys::kTimerPhase), "work"},
                       {key(settings_keys::kTimerStatus), "idle"},
                       {key(settings_keys::kTimerTotalSeconds), work},
                       {key(settings_keys::kTimerRemainingSeconds), work},
                       {key(settings_keys::kTimerActiveSessionId), ""}};
  co_await settings->setStrings(std::move(idle));
}

}  // namespace kelvara
