#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/base/task.h"
#include "app/base/time.h"
#include "app/data/local/app_database.h"
#include "app/data/local/task_series_row.h"

namespace kelvara {

// Every query and write on `task_series` in normal operation. Stateless; announces nothing.
class TaskSeriesDao {
 public:
  TaskSeriesDao(AppDatabase& db, const Clock& clock) : _db(db), _clock(clock) {}

  Task<std::optional<TaskSeriesRow>> getById(std::string id) const;  // deleted rows too
  // Inserts, or updates the present columns of the row with the same id.
  Task<void> upsert(TaskSeriesCompanion change) const;
  Task<int64_t> partialUpdate(std::string id, TaskSeriesCompanion change) const;
  // Gives every owner-less series (deleted ones too) to the user, with the change stamp.
  Task<int64_t> claimOrphans(std::string userId, Instant now) const;  // stamped with `now`
  Task<std::vector<TaskSeriesRow>> getPendingSync() const;  // deleted rows and every owner

 private:
  AppDatabase& _db;
  const Clock& _clock;
};

}  // namespace kelvara
