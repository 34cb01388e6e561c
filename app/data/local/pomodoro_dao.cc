/*
 * Runs the pomodoro_sessions queries and writes. Each method captures its bound values by value in
 * a closure, hands that closure to _db.run and awaits the result, while generic table helpers
 * build the SQL from PomodoroSessionsTable. Writes check their change set before the work reaches
 * _db.run. Owner filters bind a user id or NULL into "user_id IS ?", and times are bound as stored
 * seconds.
 */
#include "app/data/local/pomodoro_dao.h"

#include "app/base/date_time.h"
#include "app/data/local/dao_support.h"
#include "app/data/local/table_statements.h"

namespace kelvara {
namespace {

// The complete WHERE clause, keyword included, for counts over all time; without the unary plus,
// status and type stay open to their indexes.
const std::string kCompletedWork =
    "WHERE " + std::string(dao::kLive) + " AND status = 'completed' AND type = 'work' AND " +
    std::string(dao::kOwnedBy);

// Completed work started within a range, found through the start-time index. The unary "+"
// keeps the planner off the status index, which in a long history matches nearly every
// session and would leave the range to a scan and a sort.
const std::string kCompletedWorkStarted =
    "+deleted_at IS NULL AND +status = 'completed' AND +type = 'work' AND " + std::string(dao::kOwnedBy);

}  // namespace

Task<std::optional<PomodoroSession>> PomodoroDao::getById(std::string id) const {
  auto work = [id = std::move(id)](Connection& c) {
    return selectRow<PomodoroSessionsTable>(c, "WHERE id = ?", {id});
  };
  co_return co_await _db.run(std::move(work));
}

Task<std::vector<PomodoroSession>> PomodoroDao::getCompletedWorkByDateRange(Instant from, Instant to,
                                                                            std::optional<std::string> owner) const {
  // BETWEEN includes both ends, so a session starting exactly at `to` is returned.
  auto work = [from = toStoredSeconds(from), to = toStoredSeconds(to), owner = dao::ownerValue(owner)](Connection& c) {
    return selectRows<PomodoroSessionsTable>(
        c, "WHERE started_at BETWEEN ? AND ? AND " + kCompletedWorkStarted + " ORDER BY started_at DESC",
        {from, to, owner});
  };
  co_return co_await _db.run(std::move(work));
}

Task<int64_t> PomodoroDao::countCompletedWork(std::optional<std::string> owner) const {
  auto work = [owner = dao::ownerValue(owner)](Connection& c) {
    return selectInteger(c, "SELECT COUNT(id) FROM pomodoro_sessions " + kCompletedWork, {owner}).value_or(0);
  };
  co_return co_await _db.run(std::move(work));
}

Task<int64_t> PomodoroDao::countCompletedWorkToday(std::optional<std::string> owner) const {
  // The local day comes from the clock on the calling side. Because the range is half-open,
  // [start, end), a session started exactly at the next midnight counts toward tomorrow.
  const LocalDay today = localDayContaining(_clock.now());
  auto work = [owner = dao::ownerValue(owner), start = toStoredSeconds(today.start),
               end = toStoredSeconds(today.end)](Connection& c) {
    return selectInteger(c,
                         "SELECT COUNT(id) FROM pomodoro_sessions WHERE started_at >= ? AND started_at < ? AND " +
                             kCompletedWorkStarted,
                         {start, end, owner})
        .value_or(0);
  };
  co_return co_await _db.run(std::move(work));
}

Task<std::vector<PomodoroSession>> PomodoroDao::getPendingSync() const {
  // There is no owner or deleted_at filter, so soft deletions, which clear synced_at, are returned
  // too.
  auto work = [](Connection& c) { return selectRows<PomodoroSessionsTable>(c, "WHERE synced_at IS NULL"); };
  co_return co_await _db.run(std::move(work));
}

Task<void> PomodoroDao::upsert(PomodoroSessionsCompanion change) const {
  // Checked as an insert because the upsert may create the row.
  checkIntegrity<PomodoroSessionsTable>(change, WriteKind::insert);
  auto work = [change = std::move(change)](Connection& c) { upsertRow<PomodoroSessionsTable>(c, change); };
  co_await _db.run(std::move(work));
}

Task<int64_t> PomodoroDao::updateEntry(std::string id, PomodoroSessionsCompanion change) const {
  checkIntegrity<PomodoroSessionsTable>(change, WriteKind::update);
  auto work = [id = std::move(id), change = std::move(change)](Connection& c) {
    return updateRows<PomodoroSessionsTable>(c, change, "WHERE id = ?", {id});
  };
  co_return co_await _db.run(std::move(work));
}

Task<int64_t> PomodoroDao::softDeleteMany(std::vector<std::string> ids) const {
  // Returning here keeps an empty list from reaching the database at all.
  if (ids.empty()) co_return 0;
  // The ids go in as one JSON array parameter: for example, a and b are bound as ["a","b"] and
  // expanded by json_each. The stamp sets deleted_at and updated_at to the same instant and clears
  // synced_at.
  auto work = [list = dao::idListValue(ids), stamp = dao::deleteStamp<PomodoroSessionsCompanion>(_clock.now())](
                  Connection& c) {
    return updateRows<PomodoroSessionsTable>(c, stamp, "WHERE id " + std::string(dao::kInIdList), {list});
  };
  co_return co_await _db.run(std::move(work));
}

Task<int64_t> PomodoroDao::claimOrphans(std::string userId) const {
  // The change stamp clears synced_at, so every claimed session is pending upload again under its
  // new owner.
  auto stamp = dao::changeStamp<PomodoroSessionsCompanion>(_clock.now());
  stamp.userId = std::move(userId);
  checkIntegrity<PomodoroSessionsTable>(stamp, WriteKind::update);
  auto work = [stamp = std::move(stamp)](Connection& c) {
    // There is no deleted_at filter, so deleted orphans are claimed too and their deletions sync
    // under the user.
    return updateRows<PomodoroSessionsTable>(c, stamp, "WHERE user_id IS NULL");
  };
  co_return co_await _db.run(std::move(work));
}

}  // namespace kelvara
