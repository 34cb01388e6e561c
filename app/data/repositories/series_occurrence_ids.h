#pragma once

#include <string>
#include <string_view>

#include "app/base/date_time.h"

namespace kelvara {

// Generated occurrences and the copies of their sub-todos get name-based (version 5) ids in
// the URL namespace, so every device that generates the same occurrence gives it the same id.

// The id of a series' occurrence on a calendar date: the name is the series id, "|" and the
// date in ISO-8601 UTC form with milliseconds ("…|2025-03-14T00:00:00.000Z").
std::string occurrenceId(std::string_view seriesId, const DateTime& date);
// The next candidate when a row already holds `candidate`: the id of candidate + "|next".
std::string occurrenceIdAfterCollision(std::string_view candidate);
// The id of the copy of sub-todo `childId` under the new occurrence `newParentId`.
std::string subTodoCopyId(std::string_view newParentId, std::string_view childId);

// "2025-03-14T00:00:00.000Z": the UTC fields of the value; years outside 0 to 9999 are
// written with a sign and six digits, as ISO-8601's expanded form has them.
std::string isoUtcMillis(const DateTime& value);

}  // namespace kelvara
