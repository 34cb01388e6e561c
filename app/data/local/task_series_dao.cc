/*
 * Runs the `task_series` reads and writes as closures passed to the database's run, which each
 * coroutine awaits for its result. Every closure captures its arguments by move, so it owns them
 * once the caller's values are gone. Each write checks its change set before the closure is
 * queued, so a change set that fails the check throws in the caller's coroutine and no SQL runs.
 */
#include "app/data/local/task_series_dao.h"

#include "app/data/local/dao_support.h"
#include "app/data/local/table_statements.h"

namespace kelvara {

Task<std::optional<TaskSeriesRow>> TaskSeriesDao::getById(std::string id) const {
  auto work = [id = std::move(id)](Connection& c) { return selectRow<TaskSeriesTable>(c, "WHERE id = ?", {id}); };
  co_return co_await _db.run(std::move(work));
}

Task<void> TaskSeriesDao::upsert(TaskSeriesCompanion change) const {
  // The check is made as an insert, because this change set may create the row. upsertRow then
  // inserts the row, or updates the present columns of the row with the same id.
  checkIntegrity<TaskSeriesTable>(change, WriteKind::insert);
  auto work = [change = std::move(change)](Connection& c) { upsertRow<TaskSeriesTable>(c, change); };
  co_await _db.run(std::move(work));
}

Task<int64_t> TaskSeriesDao::partialUpdate(std::string id, TaskSeriesCompanion change) const {
  checkIntegrity<TaskSeriesTable>(change, WriteKind::update);
  auto work = [id = std::move(id), change = std::move(change)](Connection& c) {
    return updateRows<TaskSeriesTable>(c, change, "WHERE id = ?", {id});
  };
  co_return co_await _db.run(std::move(work));
}

Task<int64_t> TaskSeriesDao::claimOrphans(std::string userId, Instant now) const {
  // The change stamp for `now`, plus the new owner, is checked as an update. updateRows writes it
  // to every row whose user_id is NULL, deleted rows included, and returns that count.
  auto stamp = dao::changeStamp<TaskSeriesCompanion>(now);
  stamp.userId = std::move(userId);
  checkIntegrity<TaskSeriesTable>(stamp, WriteKind::update);
  auto work = [stamp = std::move(stamp)](Connection& c) {
    return updateRows<TaskSeriesTable>(c, stamp, "WHERE user_id IS NULL");
  };
  co_return co_await _db.run(std::move(work));
}

Task<std::vector<TaskSeriesRow>> TaskSeriesDao::getPendingSync() const {
  // There is no deleted_at or user_id filter, so soft-deleted rows and every owner's rows are
  // returned for upload too.
  auto work = [](Connection& c) { return selectRows<TaskSeriesTable>(c, "WHERE synced_at IS NULL"); };
  co_return co_await _db.run(std::move(work));
}

}  // namespace kelvara
