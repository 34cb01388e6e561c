#pragma once

#include <cstdint>

namespace kelvara {

class Connection;

// Turns the repeating todos of a file from before series into `task_series` rows, as the
// upgrade to version 16 does after adding the table and the columns due_date, due_time,
// series_id and occurrence_date to `tasks`, and before the legacy columns go:
// - one series per old repeating todo, its id taken over from the template, the repeated
//   todo or the first repetition, and stamped with `nowSeconds` and marked for upload;
// - the old rows that belong to it linked as its occurrences with their days;
// - every old row given its calendar-date deadline, and the template rows soft-deleted.
// Reads the whole table first, then writes one statement per series and one per old row.
// Raises when a statement fails; a malformed repeat configuration only loses its days.
void migrateTasksToSeries(Connection& connection, int64_t nowSeconds);

}  // namespace kelvara
