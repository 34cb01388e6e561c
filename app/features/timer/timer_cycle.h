#pragma once

#include <cstdint>
#include <memory>

#include "app/base/task.h"
#include "app/base/time.h"

namespace kelvara {

class PomodoroRepository;

// The completed work sessions in the cycle that ends with the last one started on the local
// day of `at` (see countWorkCycleSessions); 0 when that day has none.
Task<int64_t> completedInCycleOn(std::shared_ptr<PomodoroRepository> sessions, Instant at);

}  // namespace kelvara
