#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/base/date_time.h"
#include "app/base/time.h"
#include "app/data/local/task_row.h"
#include "app/data/local/task_series_row.h"
#include "app/data/models/repeat_rule.h"
#include "app/data/models/series_timing.h"

// How a series row speaks for its occurrences, and how an edit of the series reaches the
// occurrences that still follow it. Pure functions of their arguments.
namespace kelvara::series {

// The series' repeat rule; throws FormatError when the stored repeat days are not a JSON
// array of integers.
RepeatRule ruleOf(const TaskSeriesRow& series);
// The series' due time and reminder offset.
SeriesTiming timingOf(const TaskSeriesRow& series);

// The shared columns (title, notes, estimate, tags) that an occurrence takes over from the
// new series: those whose value still equals the old series' value. An occurrence without
// tags takes the new series' tags outright. Values edited on the occurrence alone stay.
TasksCompanion sharedFieldChanges(const TaskRow& occurrence, const TaskSeriesRow& oldSeries,
                                  const TaskSeriesRow& newSeries);

// Both absent, or both present and less than a minute apart.
bool sameMinute(const std::optional<Instant>& a, const std::optional<Instant>& b);

// Occurrence id → its day (calendar date); an occurrence without a day has no entry.
using OccurrenceDays = std::map<std::string, DateTime>;

// The first date from `start` on which the rule lets the occurrence `movingId` land: no
// other occurrence holds it, the completed occurrences have not used up its period (one
// slot per period; a weekly or monthly rule with days has one per day), and it is not past
// the series' end date. None when the series ends first or the rule yields no more dates.
std::optional<DateTime> nextFreeDate(const RepeatRule& rule, const DateTime& start, const std::string& movingId,
                                     const std::vector<TaskRow>& occurrences, const OccurrenceDays& days,
                                     const TaskSeriesRow& series);

}  // namespace kelvara::series
