#pragma once

#include <memory>
#include <string>

#include "app/base/date_time.h"
#include "app/base/task.h"
#include "app/base/time.h"

namespace kelvara {

class AppDatabase;

// The reference moment of the demo data: the local date and time at its first use (during
// the seed), the same for the rest of the run.
const DateTime& kDemoToday();

// Replaces the todos, sessions, attributions and timer keys of `database` (the demo's own
// file, never the user's) with a fixed, believable data set around kDemoToday in `language`
// ("zh" Chinese titles, anything else English), and stores that language as the locale. The
// timer is left running a work period on "Write product spec" with 15:32 to go. Series,
// profiles and the other settings stay. A failing statement is raised; rows written before it
// stay.
Task<void> seedDemoDatabase(AppDatabase& database, std::string language);

// The same with the reference moment and the clock given (tests).
Task<void> seedDemoDataAt(AppDatabase& database, std::string language, DateTime today,
                          std::shared_ptr<const Clock> clock);

}  // namespace kelvara
