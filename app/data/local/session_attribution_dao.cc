/*
 * Runs each query or write on session_attributions as a closure handed to the database worker
 * through _db.run, and resumes the caller with the closure's result. Arguments are taken by value
 * and moved into the closure, so it owns them while it runs. Each query text is built only from
 * constants, with every value bound as a parameter, so repeated calls reuse the connection's
 * cached statement for that text.
 */
#include "app/data/local/session_attribution_dao.h"

#include "app/data/local/dao_support.h"
#include "app/data/local/table_statements.h"

namespace kelvara {

Task<std::vector<SessionAttribution>> SessionAttributionDao::getForSessions(
    std::vector<std::string> sessionIds) const {
  if (sessionIds.empty()) co_return std::vector<SessionAttribution>{};
  // The whole id list goes in as one bound value from idListValue, so the statement text is the
  // same for two ids or two hundred and the cached statement is reused.
  auto work = [list = dao::idListValue(sessionIds)](Connection& c) {
    return selectRows<SessionAttributionsTable>(
        c, "WHERE session_id " + std::string(dao::kInIdList) + " AND " + std::string(dao::kLive), {list});
  };
  co_return co_await _db.run(std::move(work));
}

Task<std::vector<SessionAttribution>> SessionAttributionDao::getBySession(std::string sessionId) const {
  auto work = [sessionId = std::move(sessionId)](Connection& c) {
    // Rows with the same created_at have no defined order among themselves.
    return selectRows<SessionAttributionsTable>(
        c, "WHERE session_id = ? AND " + std::string(dao::kLive) + " ORDER BY created_at ASC", {sessionId});
  };
  co_return co_await _db.run(std::move(work));
}

Task<std::optional<SessionAttribution>> SessionAttributionDao::getBySessionAndTask(std::string sessionId,
                                                                                   std::string taskId) const {
  auto work = [sessionId = std::move(sessionId), taskId = std::move(taskId)](Connection& c) {
    // There is no live filter, so an empty result means the pair was never written at all.
    return selectRow<SessionAttributionsTable>(c, "WHERE session_id = ? AND task_id = ?", {sessionId, taskId});
  };
  co_return co_await _db.run(std::move(work));
}

Task<int64_t> SessionAttributionDao::countLiveForTask(std::string taskId) const {
  auto work = [taskId = std::move(taskId)](Connection& c) {
    return selectInteger(c,
                         "SELECT COUNT(session_id) FROM session_attributions WHERE task_id = ? AND " +
                             std::string(dao::kLive),
                         {taskId})
        .value_or(0);
  };
  co_return co_await _db.run(std::move(work));
}

Task<std::vector<SessionAttribution>> SessionAttributionDao::getPendingSync() const {
  // synced_at IS NULL is the only condition, and no order is asked for, so rows come back in
  // whatever order SQLite scans them.
  auto work = [](Connection& c) { return selectRows<SessionAttributionsTable>(c, "WHERE synced_at IS NULL"); };
  co_return co_await _db.run(std::move(work));
}

Task<void> SessionAttributionDao::upsert(SessionAttributionsCompanion change) const {
  // This check runs before anything is handed to _db.run, and it uses WriteKind::insert even when
  // the pair exists, because the same change set may end up as either an insert or an update.
  checkIntegrity<SessionAttributionsTable>(change, WriteKind::insert);
  auto work = [change = std::move(change)](Connection& c) { upsertRow<SessionAttributionsTable>(c, change); };
  co_await _db.run(std::move(work));
}

Task<int64_t> SessionAttributionDao::softDelete(std::string sessionId, std::string taskId, Instant now) const {
  // The stamp is built from `now` before the closure exists, so the recorded time is the caller's
  // instant and not the moment the worker reaches the statement.
  auto work = [sessionId = std::move(sessionId), taskId = std::move(taskId),
               stamp = dao::deleteStamp<SessionAttributionsCompanion>(now)](Connection& c) {
    // A pair that is already deleted matches too and is stamped again. A missing pair updates
    // nothing.
    return updateRows<SessionAttributionsTable>(c, stamp, "WHERE session_id = ? AND task_id = ?", {sessionId, taskId});
  };
  co_return co_await _db.run(std::move(work));
}

}  // namespace kelvara
