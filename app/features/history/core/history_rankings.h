#pragma once

#include <vector>

#include "app/features/history/core/history_periods.h"
#include "app/features/history/history_values.h"

namespace kelvara {

struct HistoryRows;

// A bar of the tag distribution is the chart's own slice: a tag (none: untagged) and a count.
using TagBar = TagSlice;

// Pomodoros per tag among the sessions started within `period`: a session counts once per
// todo it went to, a todo once per tag, a sub-todo under its parent's tags. Highest count
// first, ties in the order first counted; the untagged bar last whatever its size.
std::vector<TagBar> computeTagBars(const HistoryRows& rows, InstantRange period);

// The ten todos with the most pomodoros started within `period` (sub-todos for themselves),
// ties in the order first counted; open todos included.
std::vector<RankRow> computeTopPotatoes(const HistoryRows& rows, InstantRange period);

// Both, from one pass over the sessions.
struct PeriodRankings {
  std::vector<TagBar> tagBars;
  std::vector<RankRow> topPotatoes;
};
PeriodRankings computePeriodRankings(const HistoryRows& rows, InstantRange period);

}  // namespace kelvara
