#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "app/base/time.h"
#include "app/data/models/app_settings.h"
#include "app/features/timer/timer_state.h"

namespace kelvara {

// The stored texts of the nine timer keys; absent keys are none.
struct StoredTimerTexts {
  std::optional<std::string> phase;
  std::optional<std::string> status;
  std::optional<std::string> totalSeconds;
  std::optional<std::string> completedWorkCount;
  std::optional<std::string> activeSessionId;
  std::optional<std::string> activeTaskId;
  std::optional<std::string> pendingAttributionSessionId;
  std::optional<std::string> endAt;
  std::optional<std::string> remainingSeconds;
};

// Reading single stored values: an unknown phase name is work; an absent or empty id is none;
// a count that is not a decimal integer is 0.
TimerPhase storedTimerPhase(const std::optional<std::string>& text);
std::optional<std::string> storedTimerId(const std::optional<std::string>& text);
int64_t storedTimerCount(const std::optional<std::string>& text);

// A period that ended while the program was closed, to be completed without bell, flash or
// notification.
struct QuietCompletion {
  TimerPhase phase = TimerPhase::work;
  std::optional<std::string> sessionId;
  int64_t completedWorkCount = 0;
  std::optional<std::string> taskId;
  std::optional<Instant> plannedEnd;  // the stored end, which the session is given

  bool operator==(const QuietCompletion&) const = default;
};

// A stored state to publish as it is; `endInstant` is the stored end of a running period.
struct RestoredTimer {
  TimerState state;
  std::optional<Instant> endInstant;

  bool operator==(const RestoredTimer&) const = default;
};

// What a restart makes of the stored keys: nothing (no stored timer, or a running one whose
// end cannot be read), a quiet completion, or a state to publish.
using TimerRestorePlan = std::variant<std::monostate, QuietCompletion, RestoredTimer>;

// `current` is the engine's state before the restore (it keeps breakEndedTick); `settings`
// gives the phase's length when the stored total is missing or malformed, and always for an
// idle timer, which shows the length its next start runs.
TimerRestorePlan planTimerRestore(const StoredTimerTexts& stored, const TimerState& current,
                                  const AppSettings& settings, Instant now);

}  // namespace kelvara
