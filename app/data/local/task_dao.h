#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/base/task.h"
#include "app/base/time.h"
#include "app/data/local/app_database.h"
#include "app/data/local/task_row.h"
#include "app/data/local/watched_query.h"

namespace kelvara {

// Every query and write on `tasks` in normal operation. Stateless: it decides no rule and
// announces nothing (the repository does). Owner-scoped reads see only owner-less rows
// when `owner` is none, else only that user's; all other reads and every write see every
// owner. The change stamp sets updated_at to the clock's now and synced_at to NULL; the
// delete stamp also sets deleted_at.
class TaskDao {
 public:
  TaskDao(AppDatabase& db, const Clock& clock) : _db(db), _clock(clock) {}

  // Reads.
  Task<std::optional<TaskRow>> getById(std::string id) const;          // deleted rows too
  Task<std::vector<TaskRow>> getByIds(std::vector<std::string> ids) const;  // deleted too; [] runs nothing
  // Live, open todos: pinned first, then sort order, then newest created.
  Task<std::vector<TaskRow>> getAllActive(std::optional<std::string> userId = std::nullopt) const;
  // Live todos, completed ones included, in the same order; a fresh list after every write.
  WatchedQuery<std::vector<TaskRow>> watchAll(std::optional<std::string> owner) const;
  Task<std::vector<TaskRow>> getChildren(std::string parentId) const;        // live, completed included
  Task<std::vector<TaskRow>> getActiveChildren(std::string parentId) const;  // live, open
  // Highest / lowest sort order of live todos in a group (no parent: top level); every owner.
  Task<std::optional<int64_t>> getMaxSortOrder(bool pinned, std::optional<std::string> parentId) const;
  Task<std::optional<int64_t>> getMinSortOrder(std::optional<std::string> parentId) const;  // unpinned
  Task<std::optional<TaskRow>> getOccurrenceOn(std::string seriesId, std::string calendarDate) const;
  Task<std::vector<TaskRow>> getOccurrences(std::string seriesId) const;  // by occurrence date
  Task<int64_t> countOccurrences(std::string seriesId) const;
  // Live completed todos with completed_at in [from, to], newest first.
  Task<std::vector<TaskRow>> getCompletedByDateRange(Instant from, Instant to,
                                                     std::optional<std::string> owner) const;
  // Live open todos whose reminder is due by now and not announced since it was set; oldest first.
  Task<std::vector<TaskRow>> getMissedReminders(std::optional<std::string> owner = std::nullopt) const;
  Task<std::vector<TaskRow>> getPendingSync() const;  // not uploaded; deleted rows and every owner

  // Writes. Change sets are checked before any SQL runs (IntegrityError).
  // Inserts, or updates the present columns of the row with the same id.
  Task<void> upsert(TasksCompanion change) const;
  // One atomic batch of INSERT OR REPLACE: a row with the same id is replaced whole.
  Task<void> upsertMany(std::vector<TasksCompanion> changes) const;
  Task<int64_t> partialUpdate(std::string id, TasksCompanion change) const;
  // The writes below that stamp a row take the operation's instant: they run inside
  // transaction closures on the worker, where the clock is not read.
  Task<int64_t> softDelete(std::string id, Instant now) const;
  // Every child by parent id, also those deleted before (they are stamped again).
  Task<int64_t> softDeleteChildren(std::string parentId, Instant now) const;
  Task<int64_t> markChildrenCompleted(std::string parentId, Instant completedAt, Instant now) const;
  // New sort orders with the change stamp, in the given order, atomically.
  Task<void> updateSortOrders(std::vector<std::pair<std::string, int64_t>> sortOrders) const;
  // Gives every owner-less row (deleted ones too) to the user, with the change stamp.
  Task<int64_t> claimOrphans(std::string userId, Instant now) const;
  // last_reminded_at and updated_at := now; synced_at is left as it is.
  Task<void> markReminded(std::vector<std::string> ids) const;
  // synced_at := NULL where tags is set and not empty; nothing else changes.
  Task<int64_t> clearSyncedAtWhereTagsPresent() const;

 private:
  AppDatabase& _db;
  const Clock& _clock;
};

}  // namespace kelvara
