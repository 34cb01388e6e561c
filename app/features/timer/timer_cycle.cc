/*
 * Counts how many completed work sessions belong to the current cycle on the local day of an
 * instant.
 */
#include "app/features/timer/timer_cycle.h"

#include <algorithm>
#include <vector>

#include "app/data/repositories/pomodoro_repository.h"
#include "app/features/timer/timer_rules.h"

namespace kelvara {

Task<int64_t> completedInCycleOn(std::shared_ptr<PomodoroRepository> sessions, Instant at) {
  const DayWindow day = todayWindow(at);
  // Only completed work sessions inside the local day window of `at` are fetched.
  std::vector<PomodoroSession> rows = co_await sessions->getCompletedWorkByDateRange(day.from, day.to);
  // A stable sort by start time gives countWorkCycleSessions rows in time order, and rows with the
  // same start keep the order the repository returned them in.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const PomodoroSession& a, const PomodoroSession& b) { return a.startedAt < b.startedAt; });
  co_return countWorkCycleSessions(rows);
}

}  // namespace kelvara
