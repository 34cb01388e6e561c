#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/base/time.h"
#include "app/data/models/app_settings.h"
#include "app/features/timer/timer_state.h"

namespace kelvara {

// Whole seconds from `now` until `end`, rounded up from whole milliseconds: 1 ms left is one
// second, and 0 means the end has been reached. Always recomputed from the stored end, so a
// late tick, a suspend or a clock change cannot make the timer drift.
int64_t secondsUntil(Instant now, Instant end);

// Seconds of a period of `minutes`. Stored settings are not range-checked, so absurd values
// are held to about 1900 years either way instead of overflowing.
int64_t minutesToSeconds(int64_t minutes);

// The length of `phase` under `settings`: work, break or long-break duration in seconds.
int64_t phaseDurationSeconds(TimerPhase phase, const AppSettings& settings);

// `now` plus `seconds`, held inside the range of instants.
Instant instantAfterSeconds(Instant now, int64_t seconds);

// The state of a timer that has never run: idle, work phase, the work duration left.
TimerState initialTimerState(const AppSettings& settings);

// Today's window for the cycle count: from local midnight of the day of `now` to the next
// local midnight (23 or 25 hours later on a day whose clocks are moved), both ends included.
struct DayWindow {
  Instant from;
  Instant to;
};
DayWindow todayWindow(Instant now);

// Sessions closer together than this belong to one cycle (a gap of exactly this length too).
inline constexpr Micros kWorkCycleGap = std::chrono::minutes(30);

// The number of completed work sessions in the cycle that ends with the last of `sessions`
// (sorted by start, ascending): step back while the gap from one session's end (its start
// when it has none) to the next one's start is at most 30 minutes. An empty list gives 0.
// Works on any row with `startedAt` and an optional `endedAt`.
template <typename Session>
int64_t countWorkCycleSessions(const std::vector<Session>& sessions) {
  if (sessions.empty()) return 0;
  int64_t count = 1;
  for (size_t later = sessions.size() - 1; later > 0; --later) {
    const auto& earlier = sessions[later - 1];
    const Instant earlierEnd = earlier.endedAt ? *earlier.endedAt : earlier.startedAt;
    if (sessions[later].startedAt - earlierEnd > kWorkCycleGap) break;
    ++count;
  }
  return count;
}

// The phase after a finished period. After a break: work. After work: a long break when the
// cycle count is a multiple of `longBreakInterval` (0 included), else a break; an interval of
// 0 or less means never a long break.
TimerPhase decideNextPhase(bool wasWork, int64_t cycleCount, int64_t longBreakInterval);

// The break that waits after a work period was discarded, when `chosen` was picked at its end.
// A discard never lengthens a break (the pomodoro before the discarded one has had its own
// long break): a long break stays only while the work still completed in the cycle, more
// than none, calls for one.
TimerPhase breakAfterDiscard(TimerPhase chosen, int64_t cycleCount, int64_t longBreakInterval);

// The end to record for a period: the end it was planned to have, once reached (a period may
// be seen to end late, after a suspend or while the program was closed); now when it has none.
Instant periodEndedAt(std::optional<Instant> plannedEnd, Instant now);

// The state after a period ended: idle in `nextPhase` with its full length, no open session,
// the given completed count. After work the finished session awaits attribution (an earlier
// pending one stays when there was no session); after a break nothing does, and
// breakEndedTick grows by one.
TimerState finishedPeriodState(const TimerState& current, bool wasWork, TimerPhase nextPhase,
                               int64_t nextPhaseSeconds, int64_t completedWorkCount,
                               const std::optional<std::string>& finishedSessionId);

// The tray's progress of a period: elapsed over total seconds, 0 when the total is below 1.
double timerProgress(const TimerState& state);

}  // namespace kelvara
