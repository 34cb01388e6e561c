#pragma once

#include <memory>

#include "app/base/task.h"
#include "app/features/history/core/history_periods.h"
#include "app/features/history/core/history_rows.h"

namespace kelvara {

class HistoryReads;

// Reads the rows of `range`: the completed work sessions and todos, the sessions' links
// (only when there are sessions), then every todo those rows name that is not loaded yet,
// then the missing parents of the loaded todos (one level). An empty range reads nothing.
Task<HistoryRows> loadHistoryRows(std::shared_ptr<HistoryReads> reads, InstantRange range);

}  // namespace kelvara
