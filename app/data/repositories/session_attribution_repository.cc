#include "app/data/repositories/session_attribution_repository.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "app/data/local/await_inline.h"
#include "app/data/local/dao_support.h"

namespace kelvara {

SessionAttributionRepository::SessionAttributionRepository(AppDatabase& db, const AuthSource& auth,
                                                           const Clock& clock, Scheduler& scheduler)
    : _db(db), _dao(db, clock), _tasks(db, clock), _auth(auth), _clock(clock), _scheduler(scheduler) {}

Task<std::vector<std::string>> SessionAttributionRepository::setAttribute(std::string sessionId,
                                                                          std::vector<std::string> taskIds) {
  // Holds the repository alive until the coroutine finishes, since it may resume after its caller
  // has let go.
  const auto alive = keepAlive();
  // Unique, first position kept.
  std::vector<std::string> wanted;
  {
    std::unordered_set<std::string> seen;
    for (auto& id : taskIds) {
      // ["a","b","a"] becomes ["a","b"]; moving out of taskIds is fine because it is this call's
      // own copy.
      if (seen.insert(id).second) wanted.push_back(std::move(id));
    }
  }
  const std::optional<std::string> owner = _auth.currentUserId();
  // Taken once, so every removal, link and count written by this call carries the same instant.
  const Instant now = _clock.now();
  // Reading the live links inside the same transaction keeps a concurrent call from acting
  // on a stale reading, and a failure half-way from leaving links and counts apart.
  auto work = [this, sessionId = std::move(sessionId), wanted = std::move(wanted), owner, now](Connection&) {
    const std::vector<SessionAttribution> live = awaitInline(_dao.getBySession(sessionId));
    std::unordered_set<std::string> liveIds, wantedIds(wanted.begin(), wanted.end());
    for (const auto& link : live) liveIds.insert(link.taskId);
    std::vector<std::string> changed;
    for (const auto& link : live) {
      // A link that is both live and wanted is left alone, so its creation time is kept.
      if (wantedIds.count(link.taskId)) continue;
      awaitInline(_dao.softDelete(sessionId, link.taskId, now));
      changed.push_back(link.taskId);
    }
    for (const auto& taskId : wanted) {
      if (liveIds.count(taskId)) continue;
      // Inserts the pair, or revives its removed row with a new creation time.
      SessionAttributionsCompanion link;
      link.sessionId = sessionId;
      link.taskId = taskId;
      link.createdAt = now;
      link.updatedAt = now;
      link.userId = owner;
      link.deletedAt = std::nullopt;
      link.syncedAt = std::nullopt;
      awaitInline(_dao.upsert(std::move(link)));
      changed.push_back(taskId);
    }
    // Counted after the links, inside the same transaction: a write between the two cannot
    // leave a stale count, and a failure cannot leave links and counts apart.
    for (const auto& taskId : changed) {
      TasksCompanion count = dao::changeStamp<TasksCompanion>(now);
      // The count is read after this call's link writes, so it already reflects them.
      count.completedPomodoros = awaitInline(_dao.countLiveForTask(taskId));
      awaitInline(_tasks.partialUpdate(taskId, std::move(count)));
    }
    return changed;
  };
  std::vector<std::string> changed = co_await _db.transaction(std::move(work));
  // Runs only after the commit and only when a link changed, so a call that matches the live set
  // posts nothing.
  if (!changed.empty()) announceWrite();
  co_return changed;
}

Task<std::vector<SessionAttribution>> SessionAttributionRepository::getForSessions(
    std::vector<std::string> sessionIds) const {
  const auto alive = keepAlive();
  co_return co_await _dao.getForSessions(std::move(sessionIds));
}

Task<int64_t> SessionAttributionRepository::countLiveForTask(std::string taskId) const {
  const auto alive = keepAlive();
  co_return co_await _dao.countLiveForTask(std::move(taskId));
}

Task<std::optional<SessionAttribution>> SessionAttributionRepository::getBySessionAndTask(std::string sessionId,
                                                                                          std::string taskId) const {
  const auto alive = keepAlive();
  co_return co_await _dao.getBySessionAndTask(std::move(sessionId), std::move(taskId));
}

Task<std::vector<SessionAttribution>> SessionAttributionRepository::getPendingSync() const {
  const auto alive = keepAlive();
  co_return co_await _dao.getPendingSync();
}

Task<void> SessionAttributionRepository::applyFromRemote(SessionAttributionsCompanion change) {
  const auto alive = keepAlive();
  // Nothing is announced here, unlike setAttribute.
  co_await _dao.upsert(std::move(change));
}

void SessionAttributionRepository::announceWrite() {
  // The posted job keeps only a weak reference, so if the stream is destroyed before the job runs,
  // the job does nothing.
  std::weak_ptr<EventStream<>> writes = _writes;
  _scheduler.post([writes] {
    if (auto stream = writes.lock()) stream->emit();
  });
}

}  // namespace kelvara
