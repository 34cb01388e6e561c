/*
 * Reads and writes the tasks table: each method moves its arguments into a lambda that _db runs on
 * the database worker, and the coroutine resumes with the result. SQL comes from the generic table
 * statements, filtered through the shared live and owner conditions from dao_support. Upserts,
 * partial updates and owner claims check integrity on the calling side, so a bad change set throws
 * before any work is queued. Batched writes run as one transaction, while single-row writes and
 * queries go through run.
 */
#include "app/data/local/task_dao.h"

#include "app/data/local/dao_support.h"
#include "app/data/local/table_statements.h"

namespace kelvara {
namespace {

using dao::kInIdList;
using dao::kLive;
using dao::kOwnedBy;

// Pinned tasks come first, then ascending sort_order, with the newest creation breaking ties.
const std::string kActiveOrder = "ORDER BY is_pinned DESC, sort_order ASC, created_at DESC";

// Joins the conditions with AND after WHERE, in the order given. Every caller here passes at least
// one condition.
std::string where(std::initializer_list<std::string_view> conditions) {
  std::string clause = "WHERE ";
  bool first = true;
  for (auto condition : conditions) {
    if (!first) clause += " AND ";
    first = false;
    clause += condition;
  }
  return clause;
}

}  // namespace

Task<std::optional<TaskRow>> TaskDao::getById(std::string id) const {
  // The id is moved into the lambda so the lambda owns it when it runs later on the worker.
  auto work = [id = std::move(id)](Connection& c) { return selectRow<TasksTable>(c, "WHERE id = ?", {id}); };
  co_return co_await _db.run(std::move(work));
}

Task<std::vector<TaskRow>> TaskDao::getByIds(std::vector<std::string> ids) const {
  // An empty id list returns at once without a trip to the worker.
  if (ids.empty()) co_return std::vector<TaskRow>{};
  // All ids are bound as one list value against kInIdList, so the SQL text stays the same whatever
  // the number of ids.
  auto work = [list = dao::idListValue(ids)](Connection& c) {
    return selectRows<TasksTable>(c, "WHERE id " + std::string(kInIdList), {list});
  };
  co_return co_await _db.run(std::move(work));
}

Task<std::vector<TaskRow>> TaskDao::getAllActive(std::optional<std::string> userId) const {
  auto work = [owner = dao::ownerValue(userId)](Connection& c) {
    return selectRows<TasksTable>(c, where({kLive, "is_completed = 0", kOwnedBy}) + " " + kActiveOrder, {owner});
  };
  co_return co_await _db.run(std::move(work));
}

WatchedQuery<std::vector<TaskRow>> TaskDao::watchAll(std::optional<std::string> owner) const {
  // WatchedQuery is given the tasks table name to react to, and reloads with this same lambda.
  // Unlike getAllActive, it keeps completed tasks.
  auto load = [owner = dao::ownerValue(owner)](Connection& c) {
    return selectRows<TasksTable>(c, where({kLive, kOwnedBy}) + " " + kActiveOrder, {owner});
  };
  return WatchedQuery<std::vector<TaskRow>>(_db, {std::string(TasksTable::name)}, std::move(load));
}

Task<std::vector<TaskRow>> TaskDao::getChildren(std::string parentId) const {
  auto work = [parentId = std::move(parentId)](Connection& c) {
    return selectRows<TasksTable>(c, where({"parent_id = ?", kLive}), {parentId});
  };
  co_return co_await _db.run(std::move(work));
}

Task<std::vector<TaskRow>> TaskDao::getActiveChildren(std::string parentId) const {
  auto work = [parentId = std::move(parentId)](Connection& c) {
    return selectRows<TasksTable>(c, where({"parent_id = ?", kLive, "is_completed = 0"}), {parentId});
  };
  co_return co_await _db.run(std::move(work));
}

Task<std::optional<int64_t>> TaskDao::getMaxSortOrder(bool pinned, std::optional<std::string> parentId) const {
  // "parent_id IS ?" also matches NULL when parentId is none, which "=" never would. The pinned
  // flag is bound as 1 or 0. MAX over no matching rows is NULL, so the result is then none.
  auto work = [pinned, parent = sqlValueOf(parentId)](Connection& c) {
    return selectInteger(c, "SELECT MAX(sort_order) FROM tasks " + where({kLive, "is_pinned = ?", "parent_id IS ?"}),
                         {int64_t{pinned ? 1 : 0}, parent});
  };
  co_return co_await _db.run(std::move(work));
}

Task<std::optional<int64_t>> TaskDao::getMinSortOrder(std::optional<std::string> parentId) const {
  auto work = [parent = sqlValueOf(parentId)](Connection& c) {
    // Only unpinned live tasks are counted here, whatever the pinned flag of the task being
    // placed.
    return selectInteger(c, "SELECT MIN(sort_order) FROM tasks " + where({kLive, "is_pinned = 0", "parent_id IS ?"}),
                         {parent});
  };
  co_return co_await _db.run(std::move(work));
}

Task<std::optional<TaskRow>> TaskDao::getOccurrenceOn(std::string seriesId, std::string calendarDate) const {
  auto work = [seriesId = std::move(seriesId), calendarDate = std::move(calendarDate)](Connection& c) {
    // LIMIT 1 keeps only the first row if a series has several live occurrences on one date.
    return selectRow<TasksTable>(c, where({"series_id = ?", "occurrence_date = ?", kLive}) + " LIMIT 1",
                                 {seriesId, calendarDate});
  };
  co_return co_await _db.run(std::move(work));
}

Task<std::vector<TaskRow>> TaskDao::getOccurrences(std::string seriesId) const {
  auto work = [seriesId = std::move(seriesId)](Connection& c) {
    return selectRows<TasksTable>(c, where({"series_id = ?", kLive}) + " ORDER BY occurrence_date ASC", {seriesId});
  };
  co_return co_await _db.run(std::move(work));
}

Task<int64_t> TaskDao::countOccurrences(std::string seriesId) const {
  auto work = [seriesId = std::move(seriesId)](Connection& c) {
    // COUNT yields 0 rather than NULL for no rows; value_or(0) covers the empty case selectInteger
    // reports as none.
    return selectInteger(c, "SELECT COUNT(id) FROM tasks " + where({kLive, "series_id = ?"}), {seriesId}).value_or(0);
  };
  co_return co_await _db.run(std::move(work));
}

Task<std::vector<TaskRow>> TaskDao::getCompletedByDateRange(Instant from, Instant to,
                                                            std::optional<std::string> owner) const {
  // Both bounds become stored seconds, and BETWEEN includes both ends: from 10.9 s to 20.2 s
  // matches stored 10 through 20.
  auto work = [from = toStoredSeconds(from), to = toStoredSeconds(to), owner = dao::ownerValue(owner)](Connection& c) {
    return selectRows<TasksTable>(
        c, where({kLive, "is_completed = 1", "completed_at BETWEEN ? AND ?", kOwnedBy}) + " ORDER BY completed_at DESC",
        {from, to, owner});
  };
  co_return co_await _db.run(std::move(work));
}

Task<std::vector<TaskRow>> TaskDao::getMissedReminders(std::optional<std::string> owner) const {
  // The clock is read when the method is called, not when the worker runs. The last_reminded_at
  // test makes a reminder due again after it has been moved later than its last firing.
  auto work = [now = toStoredSeconds(_clock.now()), owner = dao::ownerValue(owner)](Connection& c) {
    return selectRows<TasksTable>(c,
                                  where({kLive, "is_completed = 0", "reminder_at IS NOT NULL", "reminder_at <= ?",
                                         "(last_reminded_at IS NULL OR last_reminded_at < reminder_at)", kOwnedBy}) +
                                      " ORDER BY reminder_at ASC",
                                  {now, owner});
  };
  co_return co_await _db.run(std::move(work));
}

Task<std::vector<TaskRow>> TaskDao::getPendingSync() const {
  // No live filter is applied here, so soft-deleted rows waiting for upload are returned as well.
  auto work = [](Connection& c) { return selectRows<TasksTable>(c, "WHERE synced_at IS NULL"); };
  co_return co_await _db.run(std::move(work));
}

Task<void> TaskDao::upsert(TasksCompanion change) const {
  // Checked as an insert: every required column must be present and every text must be valid
  // UTF-8.
  checkIntegrity<TasksTable>(change, WriteKind::insert);
  auto work = [change = std::move(change)](Connection& c) { upsertRow<TasksTable>(c, change); };
  co_await _db.run(std::move(work));
}

Task<void> TaskDao::upsertMany(std::vector<TasksCompanion> changes) const {
  if (changes.empty()) co_return;
  for (const auto& change : changes) checkIntegrity<TasksTable>(change, WriteKind::insert);
  auto work = [changes = std::move(changes)](Connection& c) {
    // INSERT OR REPLACE swaps out a conflicting row whole, so columns missing from a change set
    // take their defaults instead of keeping stored values. The transaction makes the batch all or
    // nothing.
    for (const auto& change : changes) insertRow<TasksTable>(c, change, OnConflict::replace);
  };
  co_await _db.transaction(std::move(work));
}

Task<int64_t> TaskDao::partialUpdate(std::string id, TasksCompanion change) const {
  // Checked as an update, so absent columns are allowed and only the texts that are present are
  // validated.
  checkIntegrity<TasksTable>(change, WriteKind::update);
  auto work = [id = std::move(id), change = std::move(change)](Connection& c) {
    return updateRows<TasksTable>(c, change, "WHERE id = ?", {id});
  };
  co_return co_await _db.run(std::move(work));
}

Task<int64_t> TaskDao::softDelete(std::string id, Instant now) const {
  auto work = [id = std::move(id), stamp = dao::deleteStamp<TasksCompanion>(now)](Connection& c) {
    return updateRows<TasksTable>(c, stamp, "WHERE id = ?", {id});
  };
  co_return co_await _db.run(std::move(work));
}

Task<int64_t> TaskDao::softDeleteChildren(std::string parentId, Instant now) const {
  auto work = [parentId = std::move(parentId), stamp = dao::deleteStamp<TasksCompanion>(now)](Connection& c) {
    // This matches every child of the parent, with no live filter, and returns the number of rows
    // changed.
    return updateRows<TasksTable>(c, stamp, "WHERE parent_id = ?", {parentId});
  };
  co_return co_await _db.run(std::move(work));
}

Task<int64_t> TaskDao::markChildrenCompleted(std::string parentId, Instant completedAt, Instant now) const {
  // Only live, incomplete children are stamped, so children completed earlier keep their own
  // completedAt.
  auto stamp = dao::changeStamp<TasksCompanion>(now);
  stamp.isCompleted = true;
  stamp.completedAt = completedAt;
  auto work = [parentId = std::move(parentId), stamp = std::move(stamp)](Connection& c) {
    return updateRows<TasksTable>(c, stamp, where({"parent_id = ?", kLive, "is_completed = 0"}), {parentId});
  };
  co_return co_await _db.run(std::move(work));
}

Task<void> TaskDao::updateSortOrders(std::vector<std::pair<std::string, int64_t>> sortOrders) const {
  if (sortOrders.empty()) co_return;
  std::vector<std::pair<std::string, TasksCompanion>> updates;
  updates.reserve(sortOrders.size());
  for (auto& [id, sortOrder] : sortOrders) {
    auto change = dao::changeStamp<TasksCompanion>(_clock.now());  // each entry reads the clock
    change.sortOrder = sortOrder;
    updates.emplace_back(std::move(id), std::move(change));
  }
  auto work = [updates = std::move(updates)](Connection& c) {
    // An id with no row updates nothing, and the loop carries on without error.
    for (const auto& [id, change] : updates) updateRows<TasksTable>(c, change, "WHERE id = ?", {id});
  };
  co_await _db.transaction(std::move(work));
}

Task<int64_t> TaskDao::claimOrphans(std::string userId, Instant now) const {
  auto stamp = dao::changeStamp<TasksCompanion>(now);
  // Every task with no owner takes this userId. The integrity check rejects a userId that is not
  // valid UTF-8.
  stamp.userId = std::move(userId);
  checkIntegrity<TasksTable>(stamp, WriteKind::update);
  auto work = [stamp = std::move(stamp)](Connection& c) {
    return updateRows<TasksTable>(c, stamp, "WHERE user_id IS NULL");
  };
  co_return co_await _db.run(std::move(work));
}

Task<void> TaskDao::markReminded(std::vector<std::string> ids) const {
  if (ids.empty()) co_return;
  const Instant now = _clock.now();
  // Only the reminder stamp: moving updated_at here would make a remote edit not yet pulled
  // look older than this row, and the edit would be lost.
  TasksCompanion stamp{.lastRemindedAt = now};
  auto work = [list = dao::idListValue(ids), stamp = std::move(stamp)](Connection& c) {
    updateRows<TasksTable>(c, stamp, "WHERE id " + std::string(kInIdList), {list});
  };
  co_await _db.run(std::move(work));
}

Task<int64_t> TaskDao::clearSyncedAtWhereTagsPresent() const {
  auto work = [](Connection& c) {
    // syncedAt is present with a null value, so updateRows writes NULL and those rows wait for
    // upload again.
    const TasksCompanion change{.syncedAt = std::nullopt};
    return updateRows<TasksTable>(c, change, "WHERE tags IS NOT NULL AND tags <> ''");
  };
  co_return co_await _db.run(std::move(work));
}

}  // namespace kelvara
